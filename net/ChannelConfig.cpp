/*
 * Turns a channel's JSON settings into a server list and picks the entry a connect goes to,
 * keeping each looked-up address in the list itself.
 */
#include "net/ChannelConfig.h"

#include "base/JsonUtil.h"
#include "base/NumberUtil.h"
#include "platform/tcp/TcpClient.h"

ChannelConfig ChannelConfig::FromJson(const Json::Value& object) {
  ChannelConfig config;
  if (!object.isObject()) return config;
  config.k = JsonGetString(object, "k");
  const Json::Value& list = object["ipList"];
  if (!list.isArray()) return config;
  for (const Json::Value& entry : list) {
    ChannelServer server;
    server.ip = JsonGetString(entry, "ip");
    server.port = JsonGetString(entry, "port");
    config.ipList.push_back(std::move(server));
  }
  return config;
}

bool ChannelConfig::PrepareConnect(int32_t* index, std::string* address, std::uint16_t* port) {
  if (ipList.empty()) return false;
  // Written back to the caller as well: with 3 servers, an index of 3 becomes 0.
  if (*index < 0 || static_cast<std::size_t>(*index) >= ipList.size()) *index = 0;
  // A reference, not a copy, so that the address found below stays in the list and the next
  // connect skips the lookup.
  ChannelServer& entry = ipList[static_cast<std::size_t>(*index)];
  uint32_t value = 0;
  StringToUint(entry.port, &value);
  if (!entry.resolved) {
    std::string resolved = tcp::ResolveFirstIPv4(entry.ip);
    if (!resolved.empty()) {
      entry.ip = std::move(resolved);
      entry.resolved = true;
    }
  }
  *address = entry.ip;
  *port = static_cast<std::uint16_t>(value);
  return true;
}
