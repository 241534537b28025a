#pragma once
// The kit's logger: lines with a tag ("soui", "xhttp", "Dravik") and a level. Without a sink the
// line goes to the platform's debug output. Thread-safe: workers log too.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kit {

enum class LogLevel { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Fatal = 5 };

class SLogger {
 public:
  using Sink = std::function<void(LogLevel, const std::string& tag, const std::string& line)>;
  static SLogger& Get();
  void SetLevel(LogLevel level);
  LogLevel GetLevel() const;
  // Returns the previous sink; an empty sink restores the debug-output fallback.
  Sink SetSink(Sink sink);
  void Log(LogLevel level, std::string_view tag, std::string_view text);

 private:
  mutable std::mutex m_mutex;
  LogLevel m_level = LogLevel::Info;
  Sink m_sink;
};

const char* LogLevelName(LogLevel level);

}  // namespace kit

#define KIT_LOG(level, tag, text) ::kit::SLogger::Get().Log((level), (tag), (text))
