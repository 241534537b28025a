// One TCP channel server of the broker stand-in. It speaks both channel protocols, so that
// either start-up entry ("config" or "winPushConfig") may point at it: messages are compact JSON
// ended by "$_"; "connect" carries "t" and "auth" = lower-case MD5 of "connect_<t>_<key>" (the
// push channel adds "uuid"), "rtc" subscribes the codes of "DRAVIK|<code>," pieces, "ping" is a
// keep-alive. A connection that subscribed receives quote records; one that named a uuid
// receives pushed notices. Runs on its own I/O thread; every public call is thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace broker {

class ChannelServer {
 public:
  explicit ChannelServer(std::string key);
  ~ChannelServer();

  // Listens on host:port (0 picks a free port); false when the port cannot be bound.
  bool Start(const std::string& host, std::uint16_t port);
  void Stop();
  std::uint16_t Port() const { return port_; }

  // Sends each connection the records of the codes it subscribed (record text without "$_");
  // the records are kept, and a later subscription receives those of its codes at once.
  void PublishQuotes(const std::map<std::string, std::string>& records);
  // Sends a notice (a JSON object's compact text) to every connection that named a uuid; an
  // empty uuid here reaches them all.
  void Push(const std::string& jsonText, const std::string& uuid = "");

  // Misbehaviour for tests: close every connection now; send raw bytes to every connection;
  // refuse every later "connect".
  void DropConnections();
  void SendRaw(const std::string& bytes);
  void SetRejectConnect(bool reject);
  // With DRAVIK_STANDIN_JITTER_MS set, frames leave late (tools/broker/Jitter.h); false sends them
  // at once all the same.
  void SetJitter(bool on);

  // Observation for tests.
  int ConnectionCount() const;
  int AuthenticatedCount() const;
  int ConnectsAccepted() const;  // "connect" messages accepted since Start, over all connections
  std::set<std::string> SubscribedCodes() const;  // union over connections

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace broker
