// The quote channel: one TCP connection to a quote server of the start-up reply. It proves
// itself with a "connect" message, subscribes the codes that windows want ("rtc") and keeps
// the latest record per instrument. The main window's 250 ms timer calls DispatchQuotes, which
// writes the records into the catalogue's instruments and then calls every live subscriber.
//
// Threads: the listener operations run on the TCP client's thread and only split text and
// store records; everything else belongs to the user-interface thread, and every subscriber
// callback runs there, never under the channel's lock (a callback may subscribe again).
// Connect stops and releases a connection that is still open before it makes the new one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/ChannelClientBase.h"
#include "net/ChannelConfig.h"
#include "net/ChannelFrames.h"
#include "net/QuoteCache.h"
#include "net/WeakFlag.h"
#include "platform/tcp/TcpClient.h"

class XNetClient : public ChannelClientBase {
 public:
  using Callback = std::function<void()>;

  enum State : int32_t { kInitial = 0, kClosed = 1, kConnecting = 2, kConnected = 3 };
  // An unterminated message longer than this is dropped: records are about a hundred bytes.
  static constexpr std::size_t kMaxMessageBytes = 64 * 1024;

  static XNetClient& GetInstance();

  // Tests make channels of their own; the program uses GetInstance.
  XNetClient();
  ~XNetClient() override;
  XNetClient(const XNetClient&) = delete;
  XNetClient& operator=(const XNetClient&) = delete;

  // The instrument catalogue registers itself here; records of unknown codes are skipped.
  void SetCatalog(IQuoteCatalog* catalog);

  // Stops a current connection, then connects to the current server entry.
  void Connect();
  // Closes and releases the connection; subscribers stay for the next Connect.
  void Stop();
  int32_t GetState() const { return state_.load(); }
  // Sends the keep-alive when connected.
  void Ping();

  // One instrument's quotes; the first subscriber of a code sends the subscription.
  void Subscribe(const std::string& code, const nbase::WeakFlagGuard& guard, Callback callback);
  // A set of codes with one callback.
  void SubscribeCodes(const std::set<std::string>& codes, const nbase::WeakFlagGuard& guard, Callback callback);
  // The symbol pane's codes and callback; each call replaces the previous ones.
  void SetExtraCodes(const std::set<std::string>& codes, const nbase::WeakFlagGuard& guard, Callback callback);

  // User-interface pump: applies the latest record per code, then calls the subscribers
  // (only when at least one record arrived since the last call).
  void DispatchQuotes();

  // Listener operations (TCP client thread); each ignores clients other than the current one.
  void OnPrepareConnect(tcp::CTcpClient* client) override;
  void OnConnect(tcp::CTcpClient* client) override;
  void OnHandShake(tcp::CTcpClient* client) override;
  void OnSend(tcp::CTcpClient* client, const char* data, std::size_t length) override;
  void OnReceive(tcp::CTcpClient* client, const char* data, std::size_t length) override;
  void OnClose(tcp::CTcpClient* client, tcp::SocketOperation operation, int errorCode) override;

  // Observation for tests and diagnostics.
  std::size_t CachedQuoteCount() const;
  std::uint64_t DroppedMessageCount() const;
  // Live callbacks that a quote of the code would call (single and set subscriptions).
  std::size_t SubscriberCount(const std::string& code) const;

 private:
  struct KEY_INDEX {
    nbase::WeakFlagGuard guard;
  };
  struct Subscriber {
    nbase::WeakFlagGuard guard;
    Callback callback;
  };
  struct MultiSubscriber {
    std::set<std::string> codes;
    Callback callback;
  };

  void SendSubscription();                   // lock held
  void SendLocked(const std::string& message);  // lock held
  // A partial message of the old connection must not prefix the next one.
  void ForgetConnection();  // lock held

  nbase::WeakFlagGuard extraGuard_;
  Callback extraCallback_;
  std::set<std::string> extraCodes_;
  bool extraCodesSent_ = false;
  std::map<std::string, std::vector<Subscriber>> single_;
  std::map<std::shared_ptr<KEY_INDEX>, MultiSubscriber> multi_;
  QuoteCache quotes_{kMaxMessageBytes};
  IQuoteCatalog* catalog_ = nullptr;
  std::atomic<int32_t> state_{kInitial};
};
