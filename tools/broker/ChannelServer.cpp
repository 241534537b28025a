/*
 * Splits the bytes of TCP clients into messages, checks their "connect", remembers the codes they
 * subscribe and sends them records and notices. Input flows from Accept to Read to Handle; output
 * goes through Write, which either holds a frame in `late` or passes it to `writes`, drained one
 * frame at a time by WriteMore. Sockets, timers and both queues are touched only by handlers on
 * the I/O thread, so public calls that send or close post their work there. Impl::mutex guards the
 * state that callers read or set directly. Work posted before Start waits until Start launches the
 * thread.
 */
#include "tools/broker/ChannelServer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "base/JsonUtil.h"
#include "base/Md5.h"
#include "tools/broker/Jitter.h"

namespace broker {

namespace {

constexpr std::size_t kMaxPendingBytes = 64 * 1024;  // an unterminated message longer than this closes

// Touches only A to Z, whatever the locale; other bytes pass unchanged.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// Kept alive by the handlers that capture it as well as by Impl::connections, so a pending read,
// write or timer can still finish after Drop has erased it from the set.
struct Connection : std::enable_shared_from_this<Connection> {
  explicit Connection(asio::ip::tcp::socket s) : socket(std::move(s)), lateTimer(socket.get_executor()) {}
  asio::ip::tcp::socket socket;
  std::array<char, 8192> readBuffer{};
  std::string pending;
  std::deque<std::string> writes;
  // Frames held back by the jitter, each with the time it may leave; those times never decrease,
  // so the frames leave in the order they were written.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> late;
  asio::steady_timer lateTimer;
  bool closeAfterWrites = false;  // refused: say why, then close
  // Guarded by Impl::mutex.
  bool authenticated = false;
  // Separate from `uuid` because a "connect" may carry an empty uuid and still ask for notices.
  bool wantsPush = false;
  std::string uuid;
  std::set<std::string> codes;
};

struct ChannelServer::Impl : std::enable_shared_from_this<ChannelServer::Impl> {
  explicit Impl(std::string k) : key(std::move(k)) {}

  std::string key;
  // Atomic because callers set it from their own threads while Write reads it without the mutex.
  std::atomic<bool> jitter{true};
  // Declared before the acceptor and the connections, which are built on it and so must be
  // destroyed first.
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  std::thread thread;

  mutable std::mutex mutex;
  std::set<std::shared_ptr<Connection>> connections;
  bool rejectConnect = false;
  int connectsAccepted = 0;  // every accepted "connect", for tests
  std::map<std::string, std::string> latest;  // last published record per code

  void Accept() {
    auto self = shared_from_this();
    acceptor.async_accept([self](const asio::error_code& ec, asio::ip::tcp::socket s) {
      if (ec) return;  // closed
      auto c = std::make_shared<Connection>(std::move(s));
      {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->connections.insert(c);
      }
      self->Read(c);
      self->Accept();
    });
  }

  // Takes the mutex, which is not recursive, so callers must not hold it. A second call for the
  // same connection is harmless: socket errors are ignored and erasing an absent entry does
  // nothing. `writes` is left alone because a write in flight still points into its front string;
  // that write's handler clears the queue when it fails.
  void Drop(const std::shared_ptr<Connection>& c) {
    asio::error_code ignored;
    c->late.clear();
    c->lateTimer.cancel();
    c->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    c->socket.close(ignored);
    std::lock_guard<std::mutex> lock(mutex);
    connections.erase(c);
  }

  void Read(const std::shared_ptr<Connection>& c) {
    auto self = shared_from_this();
    c->socket.async_read_some(asio::buffer(c->readBuffer), [self, c](const asio::error_code& ec, std::size_t n) {
      if (ec) {
        self->Drop(c);
        return;
      }
      c->pending.append(c->readBuffer.data(), n);
      std::size_t end;
      // Searching the accumulated text finds a "$_" split over two reads. With "abc$_de" pending,
      // `end` is 3, "abc" is handled, five characters are erased and "de" waits for more bytes.
      while ((end = c->pending.find("$_")) != std::string::npos) {
        std::string piece = c->pending.substr(0, end);
        c->pending.erase(0, end + 2);
        if (!piece.empty() && !self->Handle(c, piece)) {
          // Stop reading; the connection closes once the answer has gone out.
          c->closeAfterWrites = true;
          // The refusal was just queued, so normally a write or a held frame is outstanding and
          // WriteMore does the closing after the last one.
          if (c->writes.empty() && c->late.empty()) self->Drop(c);
          return;
        }
      }
      // Checked after the complete messages are taken out, so only the unfinished tail counts
      // towards the limit.
      if (c->pending.size() > kMaxPendingBytes) {
        self->Drop(c);
        return;
      }
      self->Read(c);
    });
  }

  // False closes the connection.
  bool Handle(const std::shared_ptr<Connection>& c, const std::string& piece) {
    Json::Value msg = ParseJson(piece);
    if (!msg.isObject()) return true;  // not ours: ignore, as the clients do
    std::string type = JsonGetString(msg, "type");
    const Json::Value& p = msg["p"];
    if (type == "connect") {
      std::string t = p.isObject() ? JsonGetString(p, "t") : std::string();
      std::string auth = p.isObject() ? JsonGetString(p, "auth") : std::string();
      bool reject;
      {
        std::lock_guard<std::mutex> lock(mutex);
        reject = rejectConnect;
      }
      // For t "5" and key "k" the hashed text is "connect_5_k". The comparison is exact, so a
      // digest sent in upper case is refused, as is an empty "t".
      bool ok = !reject && !t.empty() && auth == LowerAscii(Md5Hex("connect_" + t + "_" + key));
      Json::Value answer;
      answer["type"] = "connect";
      answer["p"]["code"] = ok ? 0 : 1;
      answer["p"]["msg"] = ok ? "ok" : "auth failed";
      Write(c, JsonToString(answer) + "$_");
      if (!ok) return false;
      std::lock_guard<std::mutex> lock(mutex);
      c->authenticated = true;
      ++connectsAccepted;
      // Reached only with a non-empty "t", which means `p` is an object and isMember may be called
      // on it.
      if (p.isMember("uuid")) {
        c->wantsPush = true;
        c->uuid = JsonGetString(p, "uuid");
      }
      return true;
    }
    bool authenticated;
    {
      std::lock_guard<std::mutex> lock(mutex);
      authenticated = c->authenticated;
    }
    if (!authenticated) return true;
    if (type == "rtc") {
      std::string text = p.isObject() ? JsonGetString(p, "codes") : std::string();
      std::set<std::string> codes;
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The prefix is seven characters long. "DRAVIK|A1,DRAVIK|,X," yields only A1: the second
        // piece has no code, the third lacks the prefix, and the trailing comma ends the loop.
        if (item.rfind("DRAVIK|", 0) == 0 && item.size() > 7) codes.insert(item.substr(7));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // A new subscriber gets the current records at once rather than at the next tick.
      std::string out;
      {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& code : codes) {
          auto it = latest.find(code);
          if (it != latest.end()) out += it->second + "$_";
        }
        // Replaces the earlier subscription rather than adding to it, so an "rtc" without usable
        // codes unsubscribes everything. It comes after the loop because the move empties `codes`.
        c->codes = std::move(codes);
      }
      if (!out.empty()) Write(c, std::move(out));
    }
    return true;  // "ping" and anything else need no answer
  }

  void Write(const std::shared_ptr<Connection>& c, std::string bytes) {
    Jitter& j = Jitter::Get();
    if (!j.On() || !jitter) return WriteNow(c, std::move(bytes));
    auto due = std::chrono::steady_clock::now() + j.Next();
    // If the last held frame leaves at 100 ms and this one drew 40 ms, it also waits until 100 ms.
    if (!c->late.empty()) due = std::max(due, c->late.back().first);
    c->late.emplace_back(due, std::move(bytes));
    // A longer queue already has a wait pending, and setting the timer again would cancel it.
    if (c->late.size() == 1) WaitForLate(c);
  }

  void WriteNow(const std::shared_ptr<Connection>& c, std::string bytes) {
    c->writes.push_back(std::move(bytes));
    // A size of one means no write was in flight. Otherwise the running write's handler picks this
    // frame up, so two writes never interleave on the socket.
    if (c->writes.size() == 1) WriteMore(c);
  }

  // Hands the held frames whose time has come to the writer, then waits for the next one.
  void WaitForLate(const std::shared_ptr<Connection>& c) {
    c->lateTimer.expires_at(c->late.front().first);
    auto self = shared_from_this();
    c->lateTimer.async_wait([self, c](const asio::error_code& ec) {
      if (ec) return;  // dropped
      const auto now = std::chrono::steady_clock::now();
      // The queue may be empty here, when Drop cleared it after this handler was already due to
      // run.
      while (!c->late.empty() && c->late.front().first <= now) {
        std::string bytes = std::move(c->late.front().second);
        c->late.pop_front();
        self->WriteNow(c, std::move(bytes));
      }
      if (!c->late.empty()) self->WaitForLate(c);
    });
  }

  void WriteMore(const std::shared_ptr<Connection>& c) {
    auto self = shared_from_this();
    // The buffer only refers to the front string, so that string stays in the deque until the
    // handler runs; appending to a deque does not move it.
    asio::async_write(c->socket, asio::buffer(c->writes.front()), [self, c](const asio::error_code& ec, std::size_t) {
      if (ec) {
        c->writes.clear();
        self->Drop(c);
        return;
      }
      c->writes.pop_front();
      if (!c->writes.empty()) {
        self->WriteMore(c);
      } else if (c->closeAfterWrites && c->late.empty()) {
        self->Drop(c);
      }
    });
  }

  // Copies the set so that callers can loop without the lock, while Drop erases from the original.
  std::vector<std::shared_ptr<Connection>> Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex);
    return {connections.begin(), connections.end()};
  }
};

ChannelServer::ChannelServer(std::string key) : impl_(std::make_shared<Impl>(std::move(key))) {}

ChannelServer::~ChannelServer() { Stop(); }

bool ChannelServer::Start(const std::string& host, std::uint16_t port) {
  asio::error_code ec;
  // Takes a numeric address; a host name fails to parse and Start returns false.
  asio::ip::tcp::endpoint ep(asio::ip::make_address(host, ec), port);
  if (ec) return false;
  impl_->acceptor.open(ep.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(ep, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return false;
  // Asks the socket for its port, so a request for port 0 reports the one the system chose.
  port_ = impl_->acceptor.local_endpoint().port();
  // Queued before the thread starts, because run() returns at once when there is no work.
  impl_->Accept();
  auto impl = impl_;
  impl_->thread = std::thread([impl] { impl->io.run(); });
  return true;
}

void ChannelServer::Stop() {
  // Makes Stop harmless before Start and when the destructor repeats it. Stop must not be called
  // from the I/O thread, which cannot join itself.
  if (!impl_->thread.joinable()) return;
  auto impl = impl_;
  asio::post(impl->io, [impl] {
    asio::error_code ignored;
    impl->acceptor.close(ignored);
    for (auto& c : impl->Snapshot()) impl->Drop(c);
  });
  // With the acceptor and every socket closed, the aborted handlers run and run() returns; their
  // shares of the state are released with them.
  impl_->thread.join();
}

void ChannelServer::PublishQuotes(const std::map<std::string, std::string>& records) {
  auto impl = impl_;
  asio::post(impl->io, [impl, records] {
    {
      std::lock_guard<std::mutex> lock(impl->mutex);
      // Merges into the stored records: a code absent from this call keeps its last one.
      for (const auto& [code, record] : records) impl->latest[code] = record;
    }
    for (auto& c : impl->Snapshot()) {
      std::string out;
      {
        std::lock_guard<std::mutex> lock(impl->mutex);
        if (!c->authenticated) continue;
        // A connection with codes A and B gets only B from records for B and C, and nothing is
        // written when none match.
        for (const std::string& code : c->codes) {
          auto it = records.find(code);
          if (it != records.end()) out += it->second + "$_";
        }
      }
      if (!out.empty()) impl->Write(c, std::move(out));
    }
  });
}

void ChannelServer::Push(const std::string& jsonText, const std::string& uuid) {
  auto impl = impl_;
  asio::post(impl->io, [impl, jsonText, uuid] {
    for (auto& c : impl->Snapshot()) {
      bool send;
      {
        std::lock_guard<std::mutex> lock(impl->mutex);
        send = c->authenticated && c->wantsPush && (uuid.empty() || c->uuid == uuid);
      }
      if (send) impl->Write(c, jsonText + "$_");
    }
  });
}

void ChannelServer::DropConnections() {
  auto impl = impl_;
  asio::post(impl->io, [impl] {
    for (auto& c : impl->Snapshot()) impl->Drop(c);
  });
}

// Adds no "$_" and skips the authentication check, so partial or malformed frames reach
// connections that have not sent "connect" too.
void ChannelServer::SendRaw(const std::string& bytes) {
  auto impl = impl_;
  asio::post(impl->io, [impl, bytes] {
    for (auto& c : impl->Snapshot()) impl->Write(c, bytes);
  });
}

// Frames already held keep their times; only later writes see the change.
void ChannelServer::SetJitter(bool on) { impl_->jitter = on; }

void ChannelServer::SetRejectConnect(bool reject) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->rejectConnect = reject;
}

// Counts what the I/O thread has processed, so a client that has just connected, or a
// DropConnections just called, may not show yet.
int ChannelServer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return static_cast<int>(impl_->connections.size());
}

int ChannelServer::AuthenticatedCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  int n = 0;
  for (const auto& c : impl_->connections) n += c->authenticated ? 1 : 0;
  return n;
}

int ChannelServer::ConnectsAccepted() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->connectsAccepted;
}

// Codes disappear from this union when their connection is dropped, though their last records stay
// stored.
std::set<std::string> ChannelServer::SubscribedCodes() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::set<std::string> all;
  for (const auto& c : impl_->connections) all.insert(c->codes.begin(), c->codes.end());
  return all;
}

}  // namespace broker
