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
// Connected socket, -1 when nobody listens.
int ConnectAbstract(const std::string& name);
// Writes everything before the process-clock deadline (UINT64_MAX = none). False on
// time-out or error; a partial write leaves the stream unusable.
bool WriteAll(int fd, const void* data, size_t size, uint64_t deadlineMs);
// Blocks until size bytes arrived; false on end of stream or error.
bool ReadAll(int fd, void* data, size_t size);

// Frame: 4-byte type, 4-byte payload size, payload.
bool WriteFrame(int fd, uint32_t type, const std::string& payload, uint64_t deadlineMs);
bool ReadFrame(int fd, uint32_t* type, std::string* payload);

}  // namespace win::detail
