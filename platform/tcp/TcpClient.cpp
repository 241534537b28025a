#include "platform/tcp/TcpClient.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>

#include "platform/win/Thread.h"

namespace tcp {

// Handlers queued in `io` hold a plain pointer to the Impl, never a share of it: `io` belongs to
// the Impl, and a share held by a handler that never runs (the I/O thread had already left run()
// when the server closed the connection) would keep the Impl, its io_context, asio's name look-up
// thread and the reactor's descriptors alive for good. Handlers only run inside io.run() on the
// I/O thread, whose own share keeps the Impl alive until run() returns.
struct CTcpClient::Impl {
  Impl(CTcpClient* o, CTcpClientListener* l) : owner(o), listener(l) {}

  CTcpClient* owner;
  CTcpClientListener* listener;
  asio::io_context io;
  asio::ip::tcp::resolver resolver{io};
  asio::ip::tcp::socket socket{io};
  std::vector<asio::ip::tcp::endpoint> endpoints;  // I/O thread only: the addresses to try in turn
  std::array<char, 64 * 1024> readBuffer{};
  std::deque<std::string> sendQueue;  // I/O thread only
  bool closed = false;                // I/O thread only

  std::thread thread;
  std::atomic<bool> connected{false};
  std::atomic<std::thread::id> ioThreadId{};

  // Guards the flags below; never held while a listener callback runs.
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool suppressed = false;  // Stop() ran: no further callbacks
  bool connectSettled = false;

  template <typename F>
  void Call(F&& f) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (suppressed) return;
    }
    f();
  }

  void SettleConnect() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      connectSettled = true;
    }
    changed.notify_all();
  }

  void Run(const std::string& address, std::uint16_t port) {
    ioThreadId = std::this_thread::get_id();
    { std::lock_guard<std::mutex> lock(mutex); }
    Call([&] { listener->OnPrepareConnect(owner); });
    Impl* self = this;
    resolver.async_resolve(
        address, std::to_string(port),
        [self](const asio::error_code& ec, asio::ip::tcp::resolver::results_type results) {
          if (self->closed) return;
          if (ec) {
            self->CloseWith(SocketOperation::Connect, ec.value());
            return;
          }
          for (const auto& entry : results) self->endpoints.push_back(entry.endpoint());
          self->ConnectFrom(0, asio::error::not_found);
        });
    io.run();
    SettleConnect();
  }

  // Tries endpoints[next] and the ones after it until one connects; `last` is the failure to
  // report when none is left. asio opens its sockets inheritable, and a program we start (the web
  // engine's helper processes) would then keep our connection open after we close it: each
  // socket is made here, close-on-exec from the start.
  void ConnectFrom(std::size_t next, asio::error_code last) {
    if (next >= endpoints.size()) {
      CloseWith(SocketOperation::Connect, last.value());
      return;
    }
    const asio::ip::tcp::endpoint& endpoint = endpoints[next];
    asio::error_code ec;
    socket.close(ec);
    const int fd = ::socket(endpoint.protocol().family(), endpoint.protocol().type() | SOCK_CLOEXEC,
                            endpoint.protocol().protocol());
    if (fd < 0) {
      ConnectFrom(next + 1, asio::error_code(errno, asio::error::get_system_category()));
      return;
    }
    socket.assign(endpoint.protocol(), fd, ec);
    if (ec) {
      ::close(fd);
      ConnectFrom(next + 1, ec);
      return;
    }
    Impl* self = this;
    socket.async_connect(endpoint, [self, next](const asio::error_code& ec2) {
      if (self->closed) return;
      if (ec2 && ec2 != asio::error::operation_aborted) {
        self->ConnectFrom(next + 1, ec2);
        return;
      }
      self->OnConnected(ec2);
    });
  }

  void OnConnected(const asio::error_code& ec) {
    if (closed) return;
    if (ec) {
      CloseWith(SocketOperation::Connect, ec.value());
      return;
    }
    asio::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    connected = true;
    SettleConnect();
    Call([&] { listener->OnConnect(owner); });
    if (closed) return;
    Call([&] { listener->OnHandShake(owner); });
    if (closed) return;
    ReadMore();
  }

  void ReadMore() {
    Impl* self = this;
    socket.async_read_some(asio::buffer(readBuffer), [self](const asio::error_code& ec, std::size_t n) {
      if (self->closed) return;
      if (ec) {
        self->CloseWith(SocketOperation::Receive, ec == asio::error::eof ? 0 : ec.value());
        return;
      }
      self->Call([&] { self->listener->OnReceive(self->owner, self->readBuffer.data(), n); });
      if (!self->closed) self->ReadMore();
    });
  }

  void WriteMore() {
    Impl* self = this;
    asio::async_write(socket, asio::buffer(sendQueue.front()), [self](const asio::error_code& ec, std::size_t n) {
      if (self->closed) return;
      if (ec) {
        self->CloseWith(SocketOperation::Send, ec.value());
        return;
      }
      std::string sent = std::move(self->sendQueue.front());
      self->sendQueue.pop_front();
      self->Call([&] { self->listener->OnSend(self->owner, sent.data(), n); });
      if (!self->closed && !self->sendQueue.empty()) self->WriteMore();
    });
  }

  void Shut() {
    closed = true;
    connected = false;
    asio::error_code ignored;
    resolver.cancel();
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    sendQueue.clear();
  }

  void CloseWith(SocketOperation op, int code) {
    if (closed) return;
    Shut();
    SettleConnect();
    Call([&] { listener->OnClose(owner, op, code); });
  }
};

CTcpClient::CTcpClient(CTcpClientListener* listener) : impl_(std::make_shared<Impl>(this, listener)) {}

CTcpClient::~CTcpClient() {
  Stop();
  Reap();
}

bool CTcpClient::Start(const std::string& address, std::uint16_t port, bool asyncConnect) {
  auto impl = impl_;
  {
    // Held until `thread` is assigned: Run waits for it, so a callback that destroys the client
    // never sees a half-assigned thread.
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (impl->started || impl->suppressed) return false;
    impl->started = true;
    impl->thread = win::StartThread([impl, address, port] { impl->Run(address, port); });
  }
  if (asyncConnect) return true;
  std::unique_lock<std::mutex> lock(impl->mutex);
  impl->changed.wait(lock, [&] { return impl->connectSettled; });
  return impl->connected.load();
}

bool CTcpClient::Send(const char* data, std::size_t length, std::size_t offset) {
  if (!impl_->connected || data == nullptr || length == 0) return false;
  std::string bytes(data + offset, length);
  Impl* impl = impl_.get();
  asio::post(impl->io, [impl, bytes = std::move(bytes)]() mutable {
    if (impl->closed) return;
    impl->sendQueue.push_back(std::move(bytes));
    if (impl->sendQueue.size() == 1) impl->WriteMore();
  });
  return true;
}

bool CTcpClient::Stop() {
  auto impl = impl_;
  {
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (!impl->started || impl->suppressed) return false;
    impl->suppressed = true;
  }
  impl->changed.notify_all();
  if (std::this_thread::get_id() == impl->ioThreadId.load()) {
    // Inside a callback: the handler that called us returns to run(), which then ends.
    impl->Shut();
    impl->io.stop();
    return true;
  }
  asio::post(impl->io, [i = impl.get()] {
    i->Shut();
    i->io.stop();
  });
  Reap();
  return true;
}

void CTcpClient::Reap() {
  auto impl = impl_;
  if (!impl->thread.joinable()) return;
  if (std::this_thread::get_id() == impl->thread.get_id()) {
    // Called from a callback: the thread ends by itself and keeps its share of the state.
    impl->thread.detach();
    return;
  }
  impl->thread.join();
}

bool CTcpClient::IsConnected() const { return impl_->connected; }

std::string ResolveFirstIPv4(const std::string& host) {
  if (host.empty()) return {};
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  asio::error_code ec;
  auto results = resolver.resolve(asio::ip::tcp::v4(), host, "", ec);
  if (ec) return {};
  for (const auto& entry : results) return entry.endpoint().address().to_string();
  return {};
}

}  // namespace tcp
