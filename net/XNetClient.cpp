/*
 * Keeps one quote connection in step with the codes its subscribers want. Subscriptions collect in
 * single_, multi_ and the extra members, and SendSubscription merges them into one message
 * whenever a change calls for it or a handshake completes. Received bytes go into quotes_ until
 * DispatchQuotes applies them to the catalogue and runs the callbacks. mutex_ covers the maps, the
 * cache and client_, while state_ is atomic so that it can be read without the lock.
 */
#include "net/XNetClient.h"

#include <exception>
#include <utility>

#include "base/JsonUtil.h"
#include "base/TimeUtil.h"
#include "platform/win/System.h"

XNetClient& XNetClient::GetInstance() {
  static XNetClient instance;
  return instance;
}

XNetClient::XNetClient() = default;

XNetClient::~XNetClient() {
  StopClient([this] { ForgetConnection(); });
}

void XNetClient::SetCatalog(IQuoteCatalog* catalog) {
  std::lock_guard<std::mutex> lock(mutex_);
  catalog_ = catalog;
}

void XNetClient::ForgetConnection() { quotes_.ResetStream(); }

void XNetClient::Connect() {
  ConnectClient([this] { ForgetConnection(); }, [this](bool ok) {
    // A failed attempt is recorded here, since state_ would otherwise keep the value left by the
    // connection before.
    if (!ok) state_ = kClosed;
  });
}

void XNetClient::Stop() {
  StopClient([this] {
    // Only Stop drops the stored records; the reset used by Connect and the destructor clears just
    // the partly received stream.
    quotes_.ClearRecords();
    state_ = kClosed;
    ForgetConnection();
  });
}

void XNetClient::Ping() {
  // This test needs no lock but may be out of date once the lock is held, so client_ is tested
  // separately below.
  if (state_.load() != kConnected) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (client_) SendLocked(R"({"type":"ping"})");
}

void XNetClient::SendLocked(const std::string& message) {
  LogChannelMessage(message);
  // The delimiter marks where the message ends in the byte stream; the log above gets the text
  // without it.
  const std::string bytes = message + std::string(kChannelDelimiter);
  client_->Send(bytes.data(), bytes.size(), 0);
}

// Each message names the full union of wanted codes, not just the new ones. The set merges
// duplicates: a single subscriber of A and a live set {A, B} give "DRAVIK|A,DRAVIK|B,", with the
// trailing comma kept.
void XNetClient::SendSubscription() {
  std::set<std::string> codes;
  if (!extraGuard_.expired()) codes.insert(extraCodes_.begin(), extraCodes_.end());
  for (const auto& [code, list] : single_) {
    if (!list.empty()) codes.insert(code);
  }
  for (const auto& [key, sub] : multi_) {
    if (!key->guard.expired()) codes.insert(sub.codes.begin(), sub.codes.end());
  }
  // Nothing is lost without a client: the codes stay in the members, and OnHandShake calls this
  // again.
  if (codes.empty() || !client_) return;
  std::string text;
  for (const std::string& code : codes) text += "DRAVIK|" + code + ",";
  Json::Value msg;
  msg["type"] = "rtc";
  msg["p"]["codes"] = text;
  SendLocked(JsonToString(msg));
}

void XNetClient::Subscribe(const std::string& code, const nbase::WeakFlagGuard& guard, Callback callback) {
  if (code.empty()) return;
  // Kept even while no connection exists: the handshake of the next one subscribes it.
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Subscriber>& list = single_[code];
  // Must be read before push_back, after which the list is no longer empty. A second subscriber of
  // the same code is only appended and sends nothing.
  const bool isNew = list.empty();
  list.push_back({guard, std::move(callback)});
  if (isNew) SendSubscription();
}

void XNetClient::SubscribeCodes(const std::set<std::string>& codes, const nbase::WeakFlagGuard& guard,
                                Callback callback) {
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    // A fresh key per call keeps two calls with equal codes and guards as separate entries. The
    // map orders them by pointer, so set callbacks do not run in order of registration.
    auto key = std::make_shared<KEY_INDEX>();
    key->guard = guard;
    multi_[key] = MultiSubscriber{codes, std::move(callback)};
    SendSubscription();
  } catch (const std::exception& e) {
    // The caller is not told of the failure. If the throw came from SendSubscription, the entry is
    // already in multi_ and later messages include it.
    win::OutputDebugStringA((std::string(e.what()) + "\r\n").c_str());
  }
}

void XNetClient::SetExtraCodes(const std::set<std::string>& codes, const nbase::WeakFlagGuard& guard,
                               Callback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  extraGuard_ = guard;
  extraCallback_ = std::move(callback);
  // Codes set while offline are stored with extraCodesSent_ still false. Repeating the call with
  // the same codes once connected therefore sends them, although nothing changed.
  bool send = !extraCodesSent_;
  if (codes != extraCodes_) {
    extraCodes_ = codes;
    send = true;
  }
  if (send && client_ && client_->IsConnected()) {
    extraCodesSent_ = true;
    SendSubscription();
  }
}

void XNetClient::DispatchQuotes() {
  // Callbacks work from these copies, so one that adds a subscription cannot invalidate the loops
  // below.
  std::vector<std::pair<std::string, std::vector<Subscriber>>> singles;
  std::vector<Subscriber> multis;
  Subscriber extra;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The cache is given whole seconds: 5999 ms becomes 5. When it reports nothing to apply, the
    // removal of expired owners at the end is skipped too.
    if (!quotes_.ApplyTo(catalog_, GetCurrentTimeMs() / 1000)) return;
    singles.assign(single_.begin(), single_.end());
    for (const auto& [key, sub] : multi_) multis.push_back({key->guard, sub.callback});
    extra = {extraGuard_, extraCallback_};
  }

  for (const auto& [code, list] : singles) {
    // Within one code the newest subscriber is called first. The guard is tested right before each
    // call because an earlier callback may have ended that owner.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->callback && !it->guard.expired()) it->callback();
    }
  }
  for (const Subscriber& s : multis) {
    if (s.callback && !s.guard.expired()) s.callback();
  }
  if (extra.callback && !extra.guard.expired()) extra.callback();

  // Owners that have gone leave the lists, so the next subscription no longer names their codes.
  std::lock_guard<std::mutex> lock(mutex_);
  // This pass works on the live maps rather than the copies, so subscriptions added by the
  // callbacks are kept.
  for (auto it = single_.begin(); it != single_.end();) {
    std::erase_if(it->second, [](const Subscriber& s) { return s.guard.expired(); });
    it = it->second.empty() ? single_.erase(it) : std::next(it);
  }
  std::erase_if(multi_, [](const auto& entry) { return entry.first->guard.expired(); });
}

void XNetClient::OnPrepareConnect(tcp::CTcpClient* client) {
  // The state is written under the lock so that a Stop in between is never overwritten.
  std::lock_guard<std::mutex> lock(mutex_);
  if (client == client_.get()) state_ = kConnecting;
}

void XNetClient::OnConnect(tcp::CTcpClient* client) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (client == client_.get()) state_ = kConnected;
}

void XNetClient::OnHandShake(tcp::CTcpClient* client) {
  std::string key;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The key is copied under the lock so that the authentication and the send can run without it.
    if (client != client_.get()) return;
    key = servers_.k;
    state_ = kConnected;
  }
  const ChannelAuth auth = MakeChannelAuth(key);
  Json::Value msg;
  msg["type"] = "connect";
  msg["p"]["t"] = auth.t;
  msg["p"]["auth"] = auth.auth;
  const std::string text = JsonToString(msg);
  LogChannelMessage(text);
  // The client stays alive during its own callback: Stop waits for it.
  const std::string bytes = text + std::string(kChannelDelimiter);
  client->Send(bytes.data(), bytes.size(), 0);

  std::lock_guard<std::mutex> lock(mutex_);
  // The lock was released in between, so the client is compared again: a Stop or Connect may have
  // replaced it. The subscription follows the "connect" message sent above.
  if (client == client_.get()) SendSubscription();
}

void XNetClient::OnSend(tcp::CTcpClient*, const char*, std::size_t) {}

void XNetClient::OnReceive(tcp::CTcpClient* client, const char* data, std::size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (client != client_.get()) return;
  // A chunk may end in the middle of a message. The lock keeps DispatchQuotes from reading the
  // cache while it is being filled.
  quotes_.Feed(data, length);
}

void XNetClient::OnClose(tcp::CTcpClient* client, tcp::SocketOperation, int) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without the comparison, a late close of a replaced client would mark the new connection
  // closed.
  if (client == client_.get()) state_ = kClosed;
}

std::size_t XNetClient::CachedQuoteCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return quotes_.RecordCount();
}

std::uint64_t XNetClient::DroppedMessageCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return quotes_.DroppedCount();
}

std::size_t XNetClient::SubscriberCount(const std::string& code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  if (auto it = single_.find(code); it != single_.end())
    for (const Subscriber& s : it->second) n += s.guard.expired() ? 0 : 1;
  // A live set counts once however many codes it holds. Two single subscribers, one of them
  // expired, plus one live set with the code give 2; the extra codes are not counted.
  for (const auto& [key, multi] : multi_) n += !key->guard.expired() && multi.codes.count(code) ? 1 : 0;
  return n;
}
