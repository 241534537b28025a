// The server list of a TCP channel as the start-up reply gives it: the quote channel takes the
// reply's "config" object, the push channel its "winPushConfig" object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

struct ChannelServer {
  std::string ip;    // host name or dotted address; replaced by the address once resolved
  std::string port;  // decimal text
  bool resolved = false;
};

struct ChannelConfig {
  std::vector<ChannelServer> ipList;
  std::string k;  // the channel key that signs the connect message

  // {"ipList": [{"ip", "port"}...], "k"}; missing or mistyped members read as empty.
  static ChannelConfig FromJson(const Json::Value& object);

  // The address and port of the entry a connect uses: an index beyond the list becomes 0; a
  // host name is resolved once to its first IPv4 address (blocking), and a failed lookup keeps
  // the name so that the next connect tries again. False when the list is empty.
  bool PrepareConnect(int32_t* index, std::string* address, std::uint16_t* port);
};
