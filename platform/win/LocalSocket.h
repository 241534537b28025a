// Internal to platform/win: Unix-domain socket helpers for the single-instance hand-over
// and the helper-process channel. Every descriptor is close-on-exec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace win::detail {

// Listening socket in the abstract namespace (vanishes with the process); -1 on failure, with
// errno set (EADDRINUSE: another process listens on the name).
int ListenAbstract(const std::string& name);
// Connected socket, or -1 at once with errno set: ECONNREFUSED when nobody listens on the name
// (none bound, or bound without listening), EAGAIN when the listener's queue is full. Never
// waits for the listener: anyone may take the name and hold its queue full.
int ConnectAbstract(const std::string& name);
// The user of the socket bound to the name (listening or not), through the kernel's socket
// table; false when none is bound or the table cannot be read.
bool AbstractNameUser(const std::string& name, unsigned* uid, bool* listening);
// Writes everything before the process-clock deadline (UINT64_MAX = none). False on
// time-out or error; a partial write leaves the stream unusable.
bool WriteAll(int fd, const void* data, size_t size, uint64_t deadlineMs);
// Blocks until size bytes arrived; false on end of stream, error or the socket's receive
// time-out.
bool ReadAll(int fd, void* data, size_t size);

// Frame: 4-byte type, 4-byte payload size, payload.
bool WriteFrame(int fd, uint32_t type, const std::string& payload, uint64_t deadlineMs);
bool ReadFrame(int fd, uint32_t* type, std::string* payload);

}  // namespace win::detail
