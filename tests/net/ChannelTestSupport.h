// Shared by the channel tests: a real channel server of the broker stand-in on a loopback
// port, and waiting for what happens on the network threads.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/ChannelConfig.h"
#include "tests/support/WaitLimit.h"
#include "tools/broker/ChannelServer.h"

namespace nettest {

inline constexpr char kKey[] = "test-channel-key";

// Polls pred every millisecond for up to the shared wait limit of real time: only a fault takes
// that long, a loaded machine merely seconds.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = dravik_test::WaitLimit()) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::unique_ptr<broker::ChannelServer> StartServer() {
  auto server = std::make_unique<broker::ChannelServer>(kKey);
  if (!server->Start("127.0.0.1", 0)) return nullptr;
  return server;
}

inline ChannelConfig ConfigFor(const broker::ChannelServer& server, const std::string& host = "127.0.0.1") {
  ChannelConfig config;
  config.k = kKey;
  config.ipList.push_back({host, std::to_string(server.Port()), false});
  return config;
}

}  // namespace nettest
