#pragma once
// The kit's logger: lines with a tag ("soui", "xhttp", "Dravik") and a level. Lines go to the
// sink when one is set; otherwise to the log file once Start has run, and to the platform's
// debug output when no file is open (or "display" asks for both). A log file that Start cannot
// open is replaced by the standard error until Stop, so that what the log has to say (that the
// user's folders cannot be written, say) still reaches someone. Thread-safe: workers log too.
// From Start to Stop the logger also takes the platform's debug output (the layers below the kit
// warn there): each line goes to the file as a warning tagged "debug", and on to wherever debug
// output went before.
//
// Configuration ("logger.cfg"), key = value lines, sections and ';'/'#' comments ignored:
//   path = ./log/      folder of the log files (made when missing); a relative one lies in the
//                      base folder (SetBaseFolder), else in the working folder
//   name = Dravik      file name prefix: <path>/<name>_<YYYYMMDD>.log
//   level = INFO       TRACE, DEBUG, INFO, WARN, ERROR, FATAL or 0..5
//   display = false    also copy every line to the debug output

#include <cstdio>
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
  // Reads the configuration; a missing file keeps the defaults. False when the file exists but
  // a value is malformed (the others still apply), or when what is there cannot be read as a
  // file (no plain file, too large, closed): *fault then says so ("<path> is a FIFO").
  bool Configure(const std::string& cfgPath, std::string* fault = nullptr);
  // The folder a relative log folder lies in; empty: the working folder.
  void SetBaseFolder(const std::string& folder);
  // Opens the day's log file; false when it cannot be opened (lines then go to the standard
  // error, the first of them saying where the file was tried).
  bool Start();
  void Stop();
  std::string CurrentFile() const;
  // Lines reach the standard error (no file could be opened).
  bool WritesToStandardError() const;

 private:
  void FromDebugOutput(const std::string& line);

  mutable std::mutex m_mutex;
  LogLevel m_level = LogLevel::Info;
  Sink m_sink;
  std::string m_folder = "./log/";
  std::string m_base;
  std::string m_name = "Dravik";
  bool m_display = false;
  std::FILE* m_file = nullptr;
  bool m_toStderr = false;  // Start found no file to open
  std::string m_fileName;
  bool m_takesDebugOutput = false;
  std::function<void(const std::string&)> m_debugOutputBefore;
};

const char* LogLevelName(LogLevel level);

}  // namespace kit

#define KIT_LOG(level, tag, text) ::kit::SLogger::Get().Log((level), (tag), (text))
