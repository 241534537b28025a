// What "server.ini" beside the executable configures: the API, K-line and usage-collector
// addresses, the web pages, the proxy and the reply logging. The file is optional and only
// read; a key that is missing or empty keeps its built-in value. Every built-in address is
// https: the sign-in carries the password and every request the trade token, and the request
// envelope's key is no secret. Plain http reaches a server only when the user wrote it here.
#pragma once

#include <string>
#include <vector>

#include "platform/http/Http.h"

struct ServerConfig {
  // The broker's own domain: the API host that discovery picks must lie under it.
  static const std::vector<std::string>& OwnHosts();

  std::string apiUrl = "https://api.dravik.example";
  std::string klineUrl = "https://api.dravik.example";
  std::string webRoot = "https://www.dravik.example";
  std::string loggerUrl = "https://collect.dravik.example/p/e";
  std::string depositUrl = "https://www.dravik.example/tovrapcstatic/deposit.html?rechargeSource=";
  std::string withdrawUrl = "https://www.dravik.example/tovrapcstatic/withdraw.html";
  std::string vipUrl = "https://www.dravik.example/tovrapcstatic/vip.html";
  bool proxyEnabled = false;
  bool replyLogging = false;
  std::string proxyIp;
  int proxyPort = 0;
  // "addr" or "kline_addr" given: the splash skips API-host discovery.
  bool serverConfigured = false;

  // Reads the INI text; returns the built-in values for what it does not name.
  static ServerConfig Parse(const std::string& iniText);
  // Reads the file; the built-in values when it is missing. One that is there and cannot be read
  // (no plain file, too large, closed) gives them too, and *fault says why.
  static ServerConfig Load(const std::string& path, std::string* fault = nullptr);

  // The API client's proxy table: both schemes through the SOCKS5 proxy, with host names
  // resolved by the proxy. Empty when the proxy is off.
  http::Proxies ApiProxies() const;
};
