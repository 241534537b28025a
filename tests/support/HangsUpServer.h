// A server for the transport's worst case, shared by the HTTP and API client tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace teststandin {

// A loopback HTTP server that answers every POST with "{}" and keeps the connection, but takes a
// POST to one of the paths it is given as a change it carries out, then closes that connection
// without a byte of reply: what a server or a proxy that fails after taking an order looks like
// from the client.
class HangsUpAfterChanges {
 public:
  explicit HangsUpAfterChanges(std::set<std::string> changes) : changes_(std::move(changes)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 8);
    if (::pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { Serve(); });
  }
  ~HangsUpAfterChanges() {
    if (::write(stop_[1], "x", 1) != 1) ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
    ::close(listen_);
  }
  std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
  }
  // The calls of a change's path that reached the server.
  int Taken(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = taken_.find(path);
    return it == taken_.end() ? 0 : it->second;
  }

 private:
  void Serve() {
    std::map<int, std::string> open;  // connection, what came of its next request so far
    for (;;) {
      std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
      for (const auto& [fd, buffer] : open) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0 || fds[0].revents) break;
      if (fds[1].revents & POLLIN) {
        if (const int fd = ::accept(listen_, nullptr, nullptr); fd >= 0) {
          open[fd];
          std::lock_guard<std::mutex> lock(mutex_);
          ++connections_;
        }
      }
      for (size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents && !Read(fds[i].fd, open[fds[i].fd])) {
          ::close(fds[i].fd);
          open.erase(fds[i].fd);
        }
      }
    }
    for (const auto& [fd, buffer] : open) ::close(fd);
  }

  // Takes what came on the connection and answers a request once all of it is in; false when the
  // connection is to be closed: by the client, or after a change.
  bool Read(int fd, std::string& in) {
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    in.append(chunk, size_t(n));
    const size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) return true;
    const size_t field = in.find("Content-Length: ");
    const size_t length = field < end ? std::stoul(in.substr(field + 16)) : 0;
    if (in.size() < end + 4 + length) return true;
    const size_t from = in.find(' ') + 1;  // "POST /path HTTP/1.1"
    const std::string path = in.substr(from, in.find(' ', from) - from);
    in.erase(0, end + 4 + length);
    if (changes_.count(path)) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++taken_[path];
      return false;
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: application/json\r\n\r\n{}";
    return ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) == ssize_t(reply.size());
  }

  const std::set<std::string> changes_;
  int listen_ = -1, port_ = 0, stop_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;
  int connections_ = 0;
  std::map<std::string, int> taken_;
};

}  // namespace teststandin
