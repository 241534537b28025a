/*
 * Filters log lines by level and routes each to a sink, a log file, the standard error or the
 * debug output. Log and FromDebugOutput both choose the route from the same members under one
 * mutex, and both write through WriteLine. Configure and SetBaseFolder only store settings; Start
 * turns them into a path, so they must run before it to affect the file. Start also hooks the
 * debug output, which makes Log's own copies come back through FromDebugOutput, and a per-thread
 * flag keeps those from being written twice.
 */
#include "platform/kit/SLogger.h"

#include <unistd.h>

#include <optional>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/kit/Text.h"
#include "platform/win/PlainFile.h"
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
  // After the swap the parameter holds the old sink, which goes back to the caller.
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

namespace {

std::optional<LogLevel> ParseLevel(const std::string& v) {
  static const char* const kNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
  for (int i = 0; i < 6; ++i)
    if (EqualsNoCase(v, kNames[i])) return static_cast<LogLevel>(i);
  // Exactly one digit counts: "3" gives Warn, while "10" or "6" gives nothing.
  if (v.size() == 1 && v[0] >= '0' && v[0] <= '5') return static_cast<LogLevel>(v[0] - '0');
  return std::nullopt;
}

// Set while Log copies a line to the debug output, which leads back into the logger.
thread_local bool t_copyingToDebugOutput = false;

// Local time through a strftime format. localtime_r fills the caller's own tm, so threads logging
// at once share no buffer. The expanded text must fit 64 bytes with its terminator.
std::string Stamp(const char* format) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace

namespace {

void WriteLine(std::FILE* file, LogLevel level, std::string_view tag, std::string_view text) {
  auto now = std::chrono::system_clock::now();
  int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  // The views need not end in a null byte, hence the explicit lengths.
  std::fprintf(file, "%s.%03d %s [%.*s] %.*s\n", Stamp("%Y-%m-%d %H:%M:%S").c_str(), ms, LogLevelName(level),
               static_cast<int>(tag.size()), tag.data(), static_cast<int>(text.size()), text.data());
  std::fflush(file);
}

}  // namespace

void SLogger::Log(LogLevel level, std::string_view tag, std::string_view text) {
  Sink sink;
  bool display;
  {
    std::lock_guard lock(m_mutex);
    // Levels compare by severity: with m_level at Warn (3), an Info line (2) stops here.
    if (level < m_level) return;
    sink = m_sink;
    std::FILE* out = m_file ? m_file : m_toStderr ? stderr : nullptr;
    // With no file or standard error in use, the debug output is the only route left. On the
    // standard error no copy is made, whatever m_display says.
    display = !out || (m_display && out != stderr);
    if (!sink && out) WriteLine(out, level, tag, text);
  }
  std::string line(text);
  if (sink) {
    // Called on a copy with the mutex released, so a sink may itself call SetSink or SetLevel
    // without deadlock.
    sink(level, std::string(tag), line);
    return;
  }
  if (!display) return;
  std::string out = std::string(LogLevelName(level)) + " [" + std::string(tag) + "] " + line + "\n";
  // The call below re-enters FromDebugOutput, which locks m_mutex, so it has to happen after the
  // lock above is gone.
  t_copyingToDebugOutput = true;
  win::OutputDebugStringA(out.c_str());
  t_copyingToDebugOutput = false;
}

// Records a debug-output line as a warning, then passes it on with its line ending intact. Log's
// own copies skip the recording but are still passed on.
void SLogger::FromDebugOutput(const std::string& line) {
  std::function<void(const std::string&)> before;
  Sink sink;
  bool onStderr = false;
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  {
    std::lock_guard lock(m_mutex);
    before = m_debugOutputBefore;
    sink = m_sink;
    std::FILE* out = m_file ? m_file : m_toStderr ? stderr : nullptr;
    // Remembered so that the fallback at the end doesn't print the line on the standard error a
    // second time.
    onStderr = out == stderr;
    // A line of the logger's own copy is in the file already.
    if (!t_copyingToDebugOutput && !sink && out && LogLevel::Warn >= m_level)
      WriteLine(out, LogLevel::Warn, "debug", text);
  }
  if (!t_copyingToDebugOutput && sink && LogLevel::Warn >= GetLevel()) sink(LogLevel::Warn, "debug", text);
  if (before)
    before(line);
  else if (!onStderr && std::getenv("DRAVIK_DEBUG_OUTPUT"))
    std::fputs(line.c_str(), stderr);
}

bool SLogger::Configure(const std::string& cfgPath, std::string* fault) {
  const win::PlainFile file = win::ReadPlainFile(cfgPath, win::FileKind::kConfig);
  if (fault) fault->clear();
  if (!file) {
    if (file.fault == win::PlainFile::kMissing) return true;
    if (fault) *fault = cfgPath + " " + file.why;
    return false;
  }
  std::istringstream in(file.bytes);
  bool ok = true;
  std::string raw;
  // Held for the whole loop, so other threads never log with half the settings applied.
  std::lock_guard lock(m_mutex);
  while (std::getline(in, raw)) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    // Splits at the first '=', so a value may contain more of them. Unknown keys are ignored
    // without making the result false.
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      ok = false;
      continue;
    }
    std::string key = ToLowerAscii(Trim(line.substr(0, eq))), value = Trim(line.substr(eq + 1));
    if (key == "path") m_folder = value;
    else if (key == "name") m_name = value;
    else if (key == "display") m_display = !(value == "0" || EqualsNoCase(value, "false"));
    else if (key == "level") {
      if (auto l = ParseLevel(value)) m_level = *l;
      else ok = false;
    }
  }
  return ok;
}

void SLogger::SetBaseFolder(const std::string& folder) {
  std::lock_guard lock(m_mutex);
  m_base = folder;
}

bool SLogger::Start() {
  std::lock_guard lock(m_mutex);
  // An open file is kept, even past midnight; moving to the new day's name takes Stop and then
  // Start.
  if (m_file) return true;
  std::filesystem::path folder(m_folder);
  // With base "/srv/app" and folder "./log/" this gives "/srv/app/log/".
  if (folder.is_relative() && !m_base.empty()) folder = (std::filesystem::path(m_base) / folder).lexically_normal();
  std::error_code ec;
  // A failure here isn't checked, because opening the file below then fails and supplies the
  // reason.
  std::filesystem::create_directories(folder, ec);
  std::filesystem::path file = folder / (m_name + "_" + Stamp("%Y%m%d") + ".log");
  // Close-on-exec: a program we start must not hold the log open. Something else in the day's
  // file's place (a FIFO, which an open for writing would wait on, a device) is never written to.
  std::string why;
  const int fd = win::OpenPlainFileToAppend(file.string(), 0666, &why);
  m_file = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
  if (fd >= 0 && !m_file) {
    // Read errno before close, which may overwrite it.
    why = std::error_code(errno, std::generic_category()).message();
    ::close(fd);
  }
  if (m_file) {
    m_fileName = file.string();
    m_toStderr = false;
  } else if (!m_toStderr) {
    m_toStderr = true;
    // Written directly, since Log would lock m_mutex again. m_toStderr limits the notice to the
    // first failed attempt.
    WriteLine(stderr, LogLevel::Warn, "soui",
              "log: cannot open " + file.string() + " (" + why + "); the log goes to the standard error");
  }
  // Hooked even when no file opened. Hooking twice would save the logger's own handler as the
  // previous one, and FromDebugOutput would then call itself endlessly.
  if (!m_takesDebugOutput) {
    m_debugOutputBefore = win::SetDebugOutputSink([this](const std::string& line) { FromDebugOutput(line); });
    m_takesDebugOutput = true;
  }
  return m_file != nullptr;
}

// Gives the debug output back to its earlier handler and closes the file. Level, folder, name and
// sink stay, so Start can be called again.
void SLogger::Stop() {
  std::lock_guard lock(m_mutex);
  if (m_takesDebugOutput) {
    win::SetDebugOutputSink(std::move(m_debugOutputBefore));
    m_debugOutputBefore = nullptr;
    m_takesDebugOutput = false;
  }
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_toStderr = false;
  m_fileName.clear();
}

bool SLogger::WritesToStandardError() const {
  std::lock_guard lock(m_mutex);
  return !m_file && m_toStderr;
}

// Empty whenever no log file is open.
std::string SLogger::CurrentFile() const {
  std::lock_guard lock(m_mutex);
  return m_fileName;
}

}  // namespace kit
