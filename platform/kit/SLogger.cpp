#include "platform/kit/SLogger.h"

#include "platform/win/System.h"

namespace kit {

SLogger& SLogger::Get() {
  static SLogger logger;
  return logger;
}

void SLogger::SetLevel(LogLevel level) {
  std::lock_guard lock(m_mutex);
  m_level = level;
}

LogLevel SLogger::GetLevel() const {
  std::lock_guard lock(m_mutex);
  return m_level;
}

SLogger::Sink SLogger::SetSink(Sink sink) {
  std::lock_guard lock(m_mutex);
  std::swap(m_sink, sink);
  return sink;
}

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return "TRACE";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Fatal: return "FATAL";
  }
  return "?";
}

void SLogger::Log(LogLevel level, std::string_view tag, std::string_view text) {
  Sink sink;
  {
    std::lock_guard lock(m_mutex);
    if (level < m_level) return;
    sink = m_sink;
  }
  std::string line(text);
  if (sink) {
    sink(level, std::string(tag), line);
    return;
  }
  std::string out = std::string(LogLevelName(level)) + " [" + std::string(tag) + "] " + line + "\n";
  win::OutputDebugStringA(out.c_str());
}

}  // namespace kit
