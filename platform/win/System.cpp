#include "platform/win/System.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/DurableFile.h"
#include "platform/win/Message.h"
#include "platform/win/PlainFile.h"
#include "platform/win/Thread.h"
#include "platform/win/UserFolders.h"
#include "platform/win/Window.h"
#include "platform/win/WindowBackend.h"

extern char** environ;

namespace win {

namespace fs = std::filesystem;

namespace {

// Reached through a function so that code running during static initialisation (a test
// program's child mode, the crash handler's set-up) never sees them unconstructed.
struct Settings {
  std::mutex mutex;
  std::string modulePathOverride;
  std::string registryFolderOverride;
  std::string shellCommand;
  DebugOutputSink sink;
  std::mutex registryMutex;
  std::string registryFault;  // under registryMutex
};

Settings& S() {
  static Settings* settings = new Settings;
  return *settings;
}

// Registry file: "[key]" lines, then "name=value" lines; "\\", "\n" and "\r" escaped.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

using RegistryData = std::map<std::string, std::map<std::string, std::string>>;

// The registry's values; false when something that is no registry stands in its place.
bool LoadRegistry(const std::string& path, RegistryData* data) {
  const PlainFile file = ReadPlainFile(path, FileKind::kConfig);
  S().registryFault = file || file.fault == PlainFile::kMissing ? std::string() : path + " " + file.why;
  if (!S().registryFault.empty()) return false;
  std::istringstream in(file.bytes);
  std::string line, section;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = Unescape(line.substr(1, line.size() - 2));
      inSection = true;
      continue;
    }
    const size_t eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    (*data)[section][Unescape(line.substr(0, eq))] = Unescape(line.substr(eq + 1));
  }
  return true;
}

std::string RegistryFolder() {
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!S().registryFolderOverride.empty()) return S().registryFolderOverride;
  }
  return GetUserFolder(UserFolder::kConfig);
}


int OffsetMinutesAt(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<int>(tm.tm_gmtoff / 60);
}

}  // namespace

std::string GetModulePath() {
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!S().modulePathOverride.empty()) return S().modulePathOverride;
  }
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string GetModuleDir() {
  const std::string path = GetModulePath();
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SetModulePathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().modulePathOverride = path;
}

std::string GetCurrentDirectory() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

bool SetCurrentDirectory(const std::string& path) {
  std::error_code ec;
  fs::current_path(path, ec);
  return !ec;
}

std::string GetRegistryPath() { return RegistryFolder() + "/registry.ini"; }

void SetRegistryFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().registryFolderOverride = folder;
}

bool RegGetValue(const std::string& key, const std::string& name, std::string* value) {
  std::lock_guard<std::mutex> lock(S().registryMutex);
  RegistryData data;
  if (!LoadRegistry(GetRegistryPath(), &data)) return false;
  auto k = data.find(key);
  if (k == data.end()) return false;
  auto v = k->second.find(name);
  if (v == k->second.end()) return false;
  if (value) *value = v->second;
  return true;
}

std::string RegistryFault() {
  std::lock_guard<std::mutex> lock(S().registryMutex);
  return S().registryFault;
}

bool RegSetValue(const std::string& key, const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(S().registryMutex);
  const std::string path = GetRegistryPath();
  // The registry's folder is the program's configuration folder: the user's alone when made.
  if (!MakeFolders(FolderOf(path), 0700)) return false;
  RegistryData data;
  if (!LoadRegistry(path, &data)) return false;
  data[key][name] = value;
  std::ostringstream text;
  for (auto& [section, values] : data) {
    text << '[' << Escape(section) << "]\n";
    for (auto& [n, v] : values) text << Escape(n) << '=' << Escape(v) << '\n';
  }
  // A registry a cut left empty would give the machine a new identity at the next start.
  return ReplaceFileDurably(path, text.str(), 0600);
}

namespace {

// The writer's process id of a temporary's name, or 0 when the name is not one.
pid_t TemporaryWriter(const std::string& name) {
  const size_t tmp = name.rfind(".tmp");
  if (tmp == std::string::npos || tmp == 0) return 0;
  const std::string tail = name.substr(tmp + 4);
  const size_t underscore = tail.find('_');
  const std::string pid = tail.substr(0, underscore);
  const std::string counter = underscore == std::string::npos ? "1" : tail.substr(underscore + 1);
  auto digits = [](const std::string& t) {
    return !t.empty() && t.size() <= 10 && t.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(pid) || !digits(counter)) return 0;
  const long long value = std::stoll(pid);
  return value > 0 && value <= INT32_MAX ? static_cast<pid_t>(value) : 0;
}

bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

int RemoveStaleTemporaries(const std::string& folder, int depth) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code sec;
    const fs::file_status status = entry.symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(status)) {
      if (depth > 1) removed += RemoveStaleTemporaries(entry.path().string(), depth - 1);
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    const pid_t writer = TemporaryWriter(entry.path().filename().string());
    // Another copy of the program may be writing its own right now: only the dead writers'.
    if (writer == 0 || writer == ::getpid() || ProcessRuns(writer)) continue;
    if (fs::remove(entry.path(), sec)) ++removed;
  }
  return removed;
}

int GetTimeZoneBiasMinutes() {
  // The offset in force now, daylight saving included: a standard-time bias would put the
  // clock an hour off all summer.
  return -OffsetMinutesAt(std::time(nullptr));
}

SIZE GetScreenSize() { return GetWindowBackend()->GetScreenSize(); }
RECT GetWorkArea() { return GetWindowBackend()->GetWorkArea(); }

void NotifyWorkAreaChanged() {
  for (HWND hwnd : GetTopLevelWindows()) PostMessage(hwnd, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
}

int GetDisplayScale(HWND hwnd) { return GetWindowBackend()->GetDisplayScale(hwnd); }

void SetShellOpenCommandForTesting(const std::string& program) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().shellCommand = program;
}

bool SessionBusNamed() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // The bus library takes the runtime folder's entry only when it is the user's own socket.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

bool ShellExecuteOpen(const std::string& target) {
  if (target.empty()) return false;
  std::string program;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    program = S().shellCommand.empty() ? "xdg-open" : S().shellCommand;
  }
  // The target is one argument, never shell text: a URL cannot run commands.
  std::string arg0 = program, arg1 = target;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  StartThread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

void OutputDebugStringA(const char* text) {
  if (!text) return;
  DebugOutputSink sink;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    sink = S().sink;
  }
  if (sink) {
    sink(text);
  } else if (std::getenv("DRAVIK_DEBUG_OUTPUT")) {
    // As on the desktop the program comes from, debug output with nobody listening goes
    // nowhere: the last lines of shutdown, written after the logger has gone, stay off stderr.
    std::fputs(text, stderr);
  }
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
  std::lock_guard<std::mutex> lock(S().mutex);
  DebugOutputSink old = std::move(S().sink);
  S().sink = std::move(sink);
  return old;
}

void Sleep(DWORD ms) {
  if (!IsManualClock()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(m);
  WaitUntilClock(lock, cv, ClockNowMs() + ms, [] { return false; });
}

}  // namespace win
