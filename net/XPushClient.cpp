/*
 * Receives pushed notices on one connection and holds them until they are collected. OnReceive
 * cuts the stream into pieces, and HandlePiece either counts an accepted "connect" or queues the
 * notice. PopMessages empties the queue and also drives reconnecting, so a lost connection returns
 * only while it keeps being called. The queue, reader and retry times are shared between threads
 * under mutex_.
 */
#include "net/XPushClient.h"

#include <algorithm>
#include <utility>

#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "platform/win/Clock.h"

XPushClient& XPushClient::GetInstance() {
  static XPushClient instance;
  return instance;
}

XPushClient::XPushClient() = default;

XPushClient::~XPushClient() {
  StopClient([this] { reader_.Clear(); });
}

void XPushClient::Connect() {
  ConnectClient([this] {
    reader_.Clear();
    queue_.clear();
  }, [this](bool) {
    // Set whatever the result, so a failed first attempt still counts as wanted. retryDelayMs_ is
    // left alone here, which lets the back-off keep growing across reconnects.
    wanted_ = true;
    lost_ = false;
  });
}

void XPushClient::Stop() {
  StopClient([this] {
    queue_.clear();
    wanted_ = false;
    lost_ = false;
    retryDelayMs_ = kFirstRetryMs;
    reader_.Clear();
  });
}

void XPushClient::PopMessages(std::vector<PushMessage>& out, std::uint64_t* accepted) {
  bool reconnect;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The queue is handed out before any Connect below, whose reset would discard it. A moved-from
    // vector has unspecified contents, hence the clear.
    out = std::move(queue_);
    queue_.clear();
    if (accepted) *accepted = accepted_;
    reconnect = wanted_ && lost_ && win::GetTickCount64() >= retryAtMs_;
  }
  // Pushed notices must not be lost until the next sign-in: make the connection again.
  if (reconnect) Connect();
}

std::uint64_t XPushClient::AcceptedConnects() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

void XPushClient::BreakForTesting() {
  std::unique_ptr<tcp::CTcpClient> client;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!client_) return;
    LoseConnection();
    // Taking the client out of client_ makes OnClose ignore it, so LoseConnection does not run
    // twice and double the delay again.
    client = std::move(client_);
    reader_.Clear();
  }
  // Stop waits for a running callback, and callbacks take mutex_, so calling it under the lock
  // could deadlock.
  client->Stop();
}

void XPushClient::OnClose(tcp::CTcpClient* client, tcp::SocketOperation, int) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (client != client_.get()) return;
  LoseConnection();
}

void XPushClient::LoseConnection() {
  lost_ = true;
  const std::uint64_t now = win::GetTickCount64();
  // A connection that held for a while starts the back-off again; one refused at once does not.
  if (connectedAtMs_ != 0 && now - connectedAtMs_ >= kLastRetryMs) retryDelayMs_ = kFirstRetryMs;
  // Cleared so that an attempt which fails before its handshake is not credited with the time of
  // an earlier connection.
  connectedAtMs_ = 0;
  // The present delay is used first and then doubled for the next loss. Repeated refusals wait
  // 1000, 2000, 4000, 8000, 16000 and then 30000 ms, where the cap cuts 32000.
  retryAtMs_ = now + retryDelayMs_;
  retryDelayMs_ = std::min(retryDelayMs_ * 2, kLastRetryMs);
}

void XPushClient::OnHandShake(tcp::CTcpClient* client) {
  std::string key;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (client != client_.get()) return;
    key = servers_.k;
    connectedAtMs_ = win::GetTickCount64();
  }
  const ChannelAuth auth = MakeChannelAuth(key);
  Json::Value msg;
  msg["type"] = "connect";
  msg["p"]["t"] = auth.t;
  msg["p"]["auth"] = auth.auth;
  msg["p"]["uuid"] = CUserDataMgr::GetInstance().GetAccount().uuid;
  const std::string text = JsonToString(msg);
  LogChannelMessage(text);
  const std::string bytes = text + std::string(kChannelDelimiter);
  client->Send(bytes.data(), bytes.size(), 0);
}

void XPushClient::OnReceive(tcp::CTcpClient* client, const char* data, std::size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (client != client_.get()) return;
  reader_.Feed(data, length, [this](std::string_view piece) { HandlePiece(piece); });
}

void XPushClient::HandlePiece(std::string_view piece) {
  Json::Value msg = ParseJsonBytes(piece.data(), piece.size());
  // Anything but an object has no type and is dropped like a message without one.
  const std::string type = JsonGetString(msg, "type");
  if (type == "connect") {
    const Json::Value& p = msg["p"];
    // isObject comes first because looking up a member in a string or number is an error in
    // JsonCpp. A refusal is neither counted nor queued.
    if (p.isObject() && p["code"].isIntegral() && p["code"].asInt64() == 0) ++accepted_;
    return;
  }
  // Returning here also ensures that the "body" lookup and assignment below work on an object.
  if (type.empty()) return;
  if (JsonGetString(msg, "body").empty()) msg["body"] = JsonGetString(msg, "message");
  queue_.push_back(std::move(msg));
}

std::uint64_t XPushClient::DroppedMessageCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reader_.DroppedCount();
}

std::size_t XPushClient::QueuedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}
