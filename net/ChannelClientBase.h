// What the quote and push channels share: the server list, the current TCP client and the order
// in which a client is replaced. The old client is taken under the lock and stopped outside it
// (Stop waits for a running listener call, which takes the lock); the new one is made under it.
//
// Threads: as the channel that derives from it; mutex_ guards the members here and the
// channel's own state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "net/ChannelConfig.h"
#include "platform/tcp/TcpClient.h"

class ChannelClientBase : public tcp::CTcpClientListener {
 public:
  // Replaces the server list and key; no reconnect.
  void SetServers(const ChannelConfig& config);

 protected:
  ChannelClientBase() = default;
  ~ChannelClientBase() override = default;

  // Stops and releases the current client, if any; `reset` runs under the lock as it is taken
  // (what belonged to the connection goes with it).
  void StopClient(const std::function<void()>& reset);
  // With a server to go to: stops a current client as StopClient does, then, unless another
  // connect came first, makes one for the current server entry and starts it. `started` runs
  // under the lock with Start's answer.
  void ConnectClient(const std::function<void()>& reset, const std::function<void(bool ok)>& started);

  mutable std::mutex mutex_;
  ChannelConfig servers_;
  int32_t serverIndex_ = 0;
  std::unique_ptr<tcp::CTcpClient> client_;
};
