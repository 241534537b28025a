// Framing of the TCP channels: every message, in both directions, ends with "$_". The reader
// collects the bytes of one connection and hands out each completed message; empty messages
// are skipped.
//
// A message longer than the cap is dropped whole (up to its "$_"), and while it is being
// dropped its bytes are not kept, so a server that never ends a message cannot make the
// buffer grow without bound. Not thread-safe: the owner's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/ProtocolLog.h"

inline constexpr std::string_view kChannelDelimiter = "$_";

// The connect message of both channels: "auth" is the lower-case MD5 of "connect_<t>_<key>",
// t the current time in whole seconds times 1000.
struct ChannelAuth {
  std::string t;
  std::string auth;
};
ChannelAuth MakeChannelAuth(const std::string& key);

// Logs an outgoing message at debug level, its "auth" hidden (see ProtocolLog.h).
inline void LogChannelMessage(const std::string& message) { protocol_log::Debug("channel", "sent", message); }

class ChannelFrameReader {
 public:
  explicit ChannelFrameReader(std::size_t maxMessageBytes) : max_(maxMessageBytes) {}

  // Appends the bytes and calls onMessage(std::string_view) for every message they complete,
  // oldest first. The view is valid during the call only.
  template <class F>
  void Feed(const char* data, std::size_t length, F&& onMessage) {
    // Bytes before scanned_ hold no delimiter start, except possibly a final '$'.
    std::size_t from = scanned_ > 0 ? scanned_ - 1 : 0;
    buffer_.append(data, length);
    std::size_t start = 0;
    std::size_t pos;
    while ((pos = buffer_.find(kChannelDelimiter, from)) != std::string::npos) {
      const std::size_t size = pos - start;
      if (discarding_) {
        discarding_ = false;  // the tail of a dropped message ends here
      } else if (size > max_) {
        ++dropped_;
      } else if (size > 0) {
        onMessage(std::string_view(buffer_.data() + start, size));
      }
      start = pos + kChannelDelimiter.size();
      from = start;
    }
    buffer_.erase(0, start);
    // A final '$' may begin the delimiter: the message is only known to be too long when the
    // bytes before it are.
    const bool dollar = !buffer_.empty() && buffer_.back() == kChannelDelimiter[0];
    if (discarding_ || buffer_.size() - (dollar ? 1 : 0) > max_) {
      if (!discarding_) ++dropped_;
      discarding_ = true;
      // Keep a final '$': the delimiter that ends the dropped message may be split across reads.
      buffer_.assign(dollar ? 1 : 0, kChannelDelimiter[0]);
    }
    scanned_ = buffer_.size();
  }

  void Clear() {
    buffer_.clear();
    scanned_ = 0;
    discarding_ = false;
  }
  std::size_t PendingBytes() const { return buffer_.size(); }
  // Messages dropped for their size since construction.
  std::uint64_t DroppedCount() const { return dropped_; }

 private:
  std::size_t max_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  bool discarding_ = false;
  std::uint64_t dropped_ = 0;
};
