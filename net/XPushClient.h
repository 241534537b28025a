// The push channel: one TCP connection to a push server of the start-up reply. After a
// "connect" message naming the signed-in account it only receives: pushed notices (JSON
// objects) wait in a queue until the main window's 250 ms timer takes them with PopMessages.
//
// Threads: the listener operations run on the TCP client's thread; SetServers, Connect, Stop
// and PopMessages on the user-interface thread. Connect stops and releases a connection that is
// still open before it makes the new one.
//
// A connection that the server closes (or that cannot be made) is made again from PopMessages,
// after 1 s at first and up to 30 s between attempts (process clock), until Stop. What the
// server pushed meanwhile is not on the channel: the consumer reads it from the server once the
// server has accepted the new connection (AcceptedConnects counts those answers).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "net/ChannelClientBase.h"
#include "net/ChannelConfig.h"
#include "net/ChannelFrames.h"
#include "platform/tcp/TcpClient.h"

// A queued notice is the received object as it came, except that "body" always holds the text:
// when it is empty or missing it takes the text of "message". The consumer reads "sendType",
// "title", "body", "pcDlgType", "url" and "data".
using PushMessage = Json::Value;

class XPushClient : public ChannelClientBase {
 public:
  // Notices carry texts and small data objects; a message that grows past this is dropped.
  static constexpr std::size_t kMaxMessageBytes = 1024 * 1024;

  static XPushClient& GetInstance();

  // Tests make channels of their own; the program uses GetInstance.
  XPushClient();
  ~XPushClient() override;
  XPushClient(const XPushClient&) = delete;
  XPushClient& operator=(const XPushClient&) = delete;

  // Stops a current connection, then connects to the current server entry. Queued notices of
  // the connection before go: they were sent for the account signed in then.
  void Connect();
  // Drops the queued notices and closes and releases the connection; nothing reconnects until
  // the next Connect (quit, and sign-out: the account's subscription ends with it).
  void Stop();
  // Moves every queued notice to `out`, oldest first; `accepted`, when given, receives
  // AcceptedConnects as it stood when they were taken (each came over one of those connections).
  void PopMessages(std::vector<PushMessage>& out, std::uint64_t* accepted = nullptr);
  // The server's answers accepting a "connect" so far: it sends the account's notices from then on.
  std::uint64_t AcceptedConnects() const;
  // Closes the connection from this end as a failing network does: it is made again after the
  // back-off, as one the server closed.
  void BreakForTesting();

  void OnHandShake(tcp::CTcpClient* client) override;
  void OnReceive(tcp::CTcpClient* client, const char* data, std::size_t length) override;
  void OnClose(tcp::CTcpClient* client, tcp::SocketOperation operation, int errorCode) override;

  static constexpr std::uint64_t kFirstRetryMs = 1000;
  static constexpr std::uint64_t kLastRetryMs = 30000;

  std::uint64_t DroppedMessageCount() const;
  std::size_t QueuedCount() const;

 private:
  void HandlePiece(std::string_view piece);  // lock held
  void LoseConnection();                      // lock held: reconnect after the back-off

  ChannelFrameReader reader_{kMaxMessageBytes};
  std::vector<PushMessage> queue_;
  bool wanted_ = false;  // between Connect and Stop
  bool lost_ = false;    // the current connection closed
  std::uint64_t retryAtMs_ = 0;
  std::uint64_t retryDelayMs_ = kFirstRetryMs;
  std::uint64_t connectedAtMs_ = 0;  // handshake of the current connection; 0 before
  std::uint64_t accepted_ = 0;
};
