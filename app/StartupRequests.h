// The work the splash runs on its pool thread: API-host discovery and the five start-up
// requests. Both only read replies and files; what they found is handed back as values and
// applied on the user-interface thread (ApplyStartup), which owns the catalogue, the settings
// store and the channels.
#pragma once

#include <string>
#include <vector>

#include "app/ServerConfig.h"
#include "base/UserDataModels.h"
#include "net/ChannelConfig.h"
#include "quote/GoodsModels.h"

// Where discovery looks (outside services; tests point them at their own servers) and what it
// may choose.
struct DiscoveryConfig {
  std::string geoUrl = "https://pro.ip-api.com/json/?fields=status,countryCode&key=Dr4v1kG30K3y001";
  std::string domainListUrl = "https://storage.dravik.example/pcdomain.json";
  int geoTimeoutMs = 2000;
  int domainTimeoutMs = 3000;
  // The hosts a chosen API address must lie under (ServerConfig::OwnHosts). A loopback host
  // named here may be chosen over plain http (the stand-in).
  std::vector<std::string> ownHosts = ServerConfig::OwnHosts();
};

// The API host for the caller's country, or empty when anything is missing or fails, and when
// the list names an address that is not https on one of the own hosts: the look-up never
// leads the client to another server or to plain http.
std::string DiscoverApiHost(const DiscoveryConfig& config);
// The host of the region list for a country: the first region whose "country" matches without
// case, else "default"; empty when neither.
std::string PickRegionHost(const std::string& domainListJson, const std::string& countryCode);

struct StartupResult {
  bool ok = false;
  std::string error;  // the server's error text (or the reason) when not ok
  ChannelConfig quoteChannel;  // "config"
  ChannelConfig pushChannel;   // "winPushConfig"
  std::string feedbackUrl;
  std::string profileUrl;
  std::vector<ExchangeModel> products;
  bool emailEnableKnown = false;
  bool emailEnable = false;
  std::vector<AreaCodeModel> areaCodes;
  bool signedIn = false;  // the remembered sign-in is still valid
  // Why the remembered sign-in was refused (the server's words, e.g. a session taken over
  // elsewhere); empty when there was none to refuse or it was accepted.
  std::string signInNotice;
  AccountInfoModel account;
};

// Runs the five requests at once through the process-wide API client and waits for them.
// cacheDir holds "code.json" and "areaCode.json": written from good replies, read when a
// reply failed.
StartupResult RunStartupRequests(const std::string& cacheDir);

// On the user-interface thread: channels, catalogue, trade groups, settings, sign-in state.
// Answers the exchange groups filled.
std::vector<ExchangeGroup> ApplyStartup(const StartupResult& result);
