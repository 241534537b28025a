/*
 * Moves the channel from one TCP client to the next: the old one leaves client_ under mutex_,
 * stops with the mutex free, and its successor is made under a second lock.
 */
#include "net/ChannelClientBase.h"

#include <string>
#include <utility>

void ChannelClientBase::SetServers(const ChannelConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  servers_ = config;
}

void ChannelClientBase::StopClient(const std::function<void()>& reset) {
  std::unique_ptr<tcp::CTcpClient> client;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reset();
    client = std::move(client_);
  }
  if (client) client->Stop();
}

void ChannelClientBase::ConnectClient(const std::function<void()>& reset,
                                      const std::function<void(bool ok)>& started) {
  std::unique_ptr<tcp::CTcpClient> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (servers_.ipList.empty()) return;
    reset();
    old = std::move(client_);
  }
  if (old) old->Stop();
  old.reset();

  std::lock_guard<std::mutex> lock(mutex_);
  std::string address;
  std::uint16_t port = 0;
  // The mutex was free during Stop, so another thread may have filled client_ meanwhile; that
  // client stays and `started` is not called.
  if (client_ || !servers_.PrepareConnect(&serverIndex_, &address, &port)) return;
  client_ = std::make_unique<tcp::CTcpClient>(this);
  started(client_->Start(address, port, true));
}
