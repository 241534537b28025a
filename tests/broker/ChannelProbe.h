// A client of the stand-in's quote or push channel for the broker's tests: sends the connect
// message and collects what arrives. Filled on the TCP client's thread; read under `m`.
#pragma once

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/Md5.h"
#include "platform/tcp/TcpClient.h"
#include "tests/support/WaitLimit.h"

namespace broker_test {

class ChannelProbe : public tcp::CTcpClientListener {
 public:
  // `extra` goes into the connect message's "p" after the auth, such as a push channel's uuid.
  ChannelProbe(std::string key, std::string extra) : key_(std::move(key)), extra_(std::move(extra)) {}
  void OnHandShake(tcp::CTcpClient* c) override {
    std::string t = "1765500000000";
    std::string auth = Md5Hex("connect_" + t + "_" + key_);
    for (char& ch : auth) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string msg = "{\"p\":{\"auth\":\"" + auth + "\",\"t\":\"" + t + "\"" + extra_ + "},\"type\":\"connect\"}$_";
    c->Send(msg);
  }
  void OnReceive(tcp::CTcpClient*, const char* d, std::size_t n) override {
    std::lock_guard<std::mutex> l(m);
    text.append(d, n);
    cv.notify_all();
  }
  void OnClose(tcp::CTcpClient*, tcp::SocketOperation, int) override {
    std::lock_guard<std::mutex> l(m);
    closed = true;
    cv.notify_all();
  }
  bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = dravik_test::WaitLimit()) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, limit, pred);
  }
  std::mutex m;
  std::condition_variable cv;
  std::string text;
  bool closed = false;

 private:
  std::string key_, extra_;
};

inline bool WaitUntil(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace broker_test
