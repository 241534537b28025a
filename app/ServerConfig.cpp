#include "app/ServerConfig.h"

#include <map>
#include <sstream>

#include "base/FileUtil.h"
#include "platform/kit/Text.h"

namespace {

using kit::Trim;
std::string Lower(const std::string& s) { return kit::ToLowerAscii(s); }

// section -> key -> value; names compared without case, as the profile functions do.
using Ini = std::map<std::string, std::map<std::string, std::string>>;

Ini ParseIni(const std::string& text) {
  Ini ini;
  std::string section;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      section = Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Lower(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (!ini[section].count(key)) ini[section][key] = value;  // the first entry wins
  }
  return ini;
}

bool Get(const Ini& ini, const char* section, const char* key, std::string* out) {
  auto s = ini.find(section);
  if (s == ini.end()) return false;
  auto k = s->second.find(key);
  if (k == s->second.end() || k->second.empty()) return false;
  *out = k->second;
  return true;
}

int GetInt(const Ini& ini, const char* section, const char* key) {
  std::string text;
  if (!Get(ini, section, key, &text)) return 0;
  // Leading digits count, as the profile functions read them.
  long long v = 0;
  size_t i = 0;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  }
  return static_cast<int>(neg ? -v : v);
}

}  // namespace

const std::vector<std::string>& ServerConfig::OwnHosts() {
  static const std::vector<std::string> hosts = {"dravik.example"};
  return hosts;
}

ServerConfig ServerConfig::Parse(const std::string& iniText) {
  ServerConfig c;
  Ini ini = ParseIni(iniText);
  if (Get(ini, "server", "addr", &c.apiUrl)) c.serverConfigured = true;
  if (Get(ini, "server", "kline_addr", &c.klineUrl)) c.serverConfigured = true;
  Get(ini, "server", "root_url", &c.webRoot);
  Get(ini, "server", "logger", &c.loggerUrl);
  Get(ini, "server", "deposit", &c.depositUrl);
  Get(ini, "server", "withdraw", &c.withdrawUrl);
  Get(ini, "server", "vip_url", &c.vipUrl);
  c.proxyEnabled = GetInt(ini, "server", "enableproxy") != 0;
  c.replyLogging = GetInt(ini, "server", "enablelogout") != 0;
  if (c.proxyEnabled) {
    Get(ini, "proxy", "ip", &c.proxyIp);
    c.proxyPort = GetInt(ini, "proxy", "port");
  }
  return c;
}

ServerConfig ServerConfig::Load(const std::string& path, std::string* fault) {
  const win::PlainFile file = win::ReadPlainFile(path, win::FileKind::kConfig);
  if (fault) *fault = file || file.fault == win::PlainFile::kMissing ? std::string() : path + " " + file.why;
  return Parse(file.bytes);
}

http::Proxies ServerConfig::ApiProxies() const {
  if (!proxyEnabled) return {};
  std::string url = "socks5h://" + proxyIp + ":" + std::to_string(proxyPort);
  return {{"http", url}, {"https", url}};
}
