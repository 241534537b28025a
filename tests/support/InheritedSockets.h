// Test support: which of this process's sockets a program started from it would hold. A socket
// left inheritable goes along with every exec, and the program (the web engine's helper
// processes, say) then keeps the connection open after we close it and can talk on it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>

extern char** environ;

namespace test {

namespace detail {

// Calls f(fd) for each of this process's descriptors but the one the look itself holds.
template <class F>
void ForEachOwnDescriptor(F f) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == 0 && fd != ::dirfd(dir)) f(static_cast<int>(fd));
  }
  ::closedir(dir);
}

}  // namespace detail

// The inode of this process's TCP socket whose local port is `port` (the client end of a
// loopback connection, whose port the listener sees as the peer's); 0 when there is none.
inline ino_t SocketWithLocalPort(std::uint16_t port) {
  ino_t found = 0;
  detail::ForEachOwnDescriptor([&](int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    std::uint16_t local = 0;
    if (address.ss_family == AF_INET) local = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) local = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    struct stat st {};
    if (local == port && ::fstat(fd, &st) == 0) found = st.st_ino;
  });
  return found;
}

// The inodes of this process's local (AF_UNIX) sockets: the socket pairs a library makes for
// itself, as against the connections it makes to a server.
inline std::set<ino_t> LocalSocketsOfThisProcess() {
  std::set<ino_t> found;
  detail::ForEachOwnDescriptor([&](int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    struct stat st {};
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.ss_family == AF_UNIX &&
        ::fstat(fd, &st) == 0)
      found.insert(st.st_ino);
  });
  return found;
}

namespace detail {

// The socket inodes among the descriptors of a shell started now (which reads its own).
inline std::set<ino_t> SocketsOfAChild() {
  std::set<ino_t> sockets;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return sockets;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char sh[] = "/bin/sh", dashC[] = "-c", script[] = "exec readlink /proc/self/fd/*";
  char* argv[] = {sh, dashC, script, nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, sh, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  }
  ::close(out[0]);
  if (failed) return sockets;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("socket:[", 0) == 0) sockets.insert(static_cast<ino_t>(std::strtoull(line.c_str() + 8, nullptr, 10)));
  return sockets;
}

}  // namespace detail

// The socket inodes a program started from this process right now would hold; nothing when the
// look itself failed (an inheritable socket opened for the purpose did not show up).
inline std::optional<std::set<ino_t>> SocketsAChildHolds() {
  const int control = ::socket(AF_UNIX, SOCK_STREAM, 0);
  struct stat st {};
  if (control < 0 || ::fstat(control, &st) != 0) return std::nullopt;
  std::set<ino_t> held = detail::SocketsOfAChild();
  ::close(control);
  if (held.erase(st.st_ino) == 0) return std::nullopt;
  return held;
}

}  // namespace test
