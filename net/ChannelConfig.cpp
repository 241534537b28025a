#include "net/ChannelConfig.h"

#include "base/JsonUtil.h"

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
