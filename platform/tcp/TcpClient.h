// Plain TCP client with listener callbacks, the transport of the quote and push channels.
//
// Each CTcpClient runs its own I/O thread; every listener callback runs on that thread, one at a
// time, in the order prepare -> connect -> handshake -> (send | receive)* -> close. A client is
// started once; to reconnect, make a new client.
//
// Stop() and the destructor close the socket and wait for the I/O thread, so a callback that is
// running finishes first and none starts afterwards: the listener may be destroyed right after.
// Hence never call them while holding a lock that a callback takes (take the client out under
// the lock, stop it outside). They may also be called from inside a callback, which then
// returns normally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tcp {

class CTcpClient;

// Which step failed when a connection closes.
enum class SocketOperation { Unknown = 0, Connect = 1, Send = 2, Receive = 3, Close = 4 };

class CTcpClientListener {
 public:
  virtual ~CTcpClientListener() = default;
  // The socket exists and the connect is about to start.
  virtual void OnPrepareConnect(CTcpClient* /*client*/) {}
  virtual void OnConnect(CTcpClient* /*client*/) {}
  // Plain TCP has no handshake of its own: this follows OnConnect at once.
  virtual void OnHandShake(CTcpClient* /*client*/) {}
  // `length` bytes of a Send have been written to the socket.
  virtual void OnSend(CTcpClient* /*client*/, const char* /*data*/, std::size_t /*length*/) {}
  // Bytes as they arrive; framing is the listener's business.
  virtual void OnReceive(CTcpClient* /*client*/, const char* /*data*/, std::size_t /*length*/) {}
  // Called at most once: on a failed connect, a peer close (errorCode 0 with
  // SocketOperation::Receive) or an I/O error; not for Stop().
  virtual void OnClose(CTcpClient* /*client*/, SocketOperation /*operation*/, int /*errorCode*/) {}
};

class CTcpClient {
 public:
  explicit CTcpClient(CTcpClientListener* listener);
  ~CTcpClient();
  CTcpClient(const CTcpClient&) = delete;
  CTcpClient& operator=(const CTcpClient&) = delete;

  // Starts the I/O thread and connects to address (a dotted IPv4/IPv6 text or a host name) and
  // port. With asyncConnect the call returns at once and the outcome arrives as OnConnect or
  // OnClose; without it the call waits for the outcome. False when already started, or when a
  // synchronous connect failed.
  bool Start(const std::string& address, std::uint16_t port, bool asyncConnect = true);
  // Queues bytes (copied) for sending; false unless connected. Thread-safe.
  bool Send(const char* data, std::size_t length, std::size_t offset = 0);
  bool Send(const std::string& text) { return Send(text.data(), text.size()); }
  // Closes the connection without an OnClose (the caller knows); false when not started or
  // already stopped.
  bool Stop();
  bool IsConnected() const;

  struct Impl;

 private:
  void Reap();  // joins the I/O thread, or lets it go when a callback is still running
  std::shared_ptr<Impl> impl_;
};

// The dotted text of the first IPv4 address of a host name (or of a dotted address itself);
// empty when the name does not resolve. Blocks while the resolver works.
std::string ResolveFirstIPv4(const std::string& host);

}  // namespace tcp
