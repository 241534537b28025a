#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http/Http.h"
#include "tests/broker/ChannelProbe.h"
#include "tests/support/Spawn.h"
#include "tests/support/WaitLimit.h"

namespace {

std::map<std::string, int> ReadPorts(const std::filesystem::path& file) {
  std::map<std::string, int> ports;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) ports[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
  }
  return ports;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// dravik-broker started as scripts/run.sh starts it, on free ports, with this process's
// environment less the stand-in's lateness and with `env` set over it; what it prints goes to a
// file.
class BrokerRun {
 public:
  explicit BrokerRun(std::vector<std::string> extraArgs = {}, std::vector<std::pair<std::string, std::string>> env = {}) {
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++runs_);
    ready_ = std::filesystem::temp_directory_path() / ("dravik_broker_ready_" + tag);
    output_ = std::filesystem::temp_directory_path() / ("dravik_broker_output_" + tag);
    std::filesystem::remove(ready_);
    std::filesystem::remove(output_);
    std::vector<std::string> args = {DRAVIK_BROKER_PROGRAM, "--port", "0", "--ready-file", ready_.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    for (const char* name : {"DRAVIK_STANDIN_JITTER_MS", "DRAVIK_STANDIN_JITTER_SEED"})
      if (std::none_of(env.begin(), env.end(), [&](const auto& var) { return var.first == name; }))
        env.emplace_back(name, "");  // read as unset
    pid_ = ::test::Spawn(args, output_.string(), env);
  }
  ~BrokerRun() {
    Stop();
    std::filesystem::remove(ready_);
    std::filesystem::remove(output_);
  }

  // The api, quote and push ports once the ready file names all three (a loaded machine's
  // minute at most), or fewer when the program did not start.
  std::map<std::string, int> Ports() {
    std::map<std::string, int> ports;
    for (int i = 0; pid_ > 0 && i < 6000 && ports.size() < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (std::filesystem::exists(ready_)) ports = ReadPorts(ready_);
    }
    return ports;
  }
  // Ends the program with SIGTERM; its wait status, -1 when it never started.
  int Stop() {
    int status = -1;
    if (pid_ > 0 && ::kill(pid_, SIGTERM) == 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // What it wrote on standard output and error.
  std::string Output() const { return ReadAll(output_); }

 private:
  static inline int runs_ = 0;
  std::filesystem::path ready_, output_;
  pid_t pid_ = -1;
};

}  // namespace

TEST(BrokerProgram, WritesItsPortsServesAndStopsOnTerm) {
  BrokerRun broker;
  std::map<std::string, int> ports = broker.Ports();
  ASSERT_EQ(ports.size(), 3u) << "the ready file names the api, quote and push ports";
  EXPECT_GT(ports["api"], 0);
  EXPECT_GT(ports["quote"], 0);
  EXPECT_GT(ports["push"], 0);

  http::Session s;
  s.SetUrl({"http://127.0.0.1:" + std::to_string(ports["api"]) + "/api/startup/init"});
  s.SetTimeout({3000});
  s.SetBody({"{}"});
  EXPECT_EQ(s.Post().status_code, 200);

  int status = broker.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(broker.Output().find("late by"), std::string::npos)
      << "without DRAVIK_STANDIN_JITTER_MS the stand-in answers at once: " << broker.Output();
}

TEST(BrokerProgram, RefusesABadPort) {
  const pid_t pid = ::test::Spawn({DRAVIK_BROKER_PROGRAM, "--port", "70000"});
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

// Late frames still leave in the order they were written: each subscription's records come
// before the next one's, though every frame waits a random time of its own.
TEST(BrokerProgram, LateFramesKeepTheirOrderAndTheSeedIsSaidOnce) {
  BrokerRun broker({"--tick-ms", "3600000"}, {{"DRAVIK_STANDIN_JITTER_MS", "40"}, {"DRAVIK_STANDIN_JITTER_SEED", "20261216"}});
  std::map<std::string, int> ports = broker.Ports();
  ASSERT_EQ(ports.size(), 3u);

  broker_test::ChannelProbe probe("dravik-channel-key", "");
  tcp::CTcpClient client(&probe);
  ASSERT_TRUE(client.Start("127.0.0.1", ports["quote"]));
  ASSERT_TRUE(probe.WaitFor([&] { return probe.text.find("\"connect\"") != std::string::npos; }, dravik_test::WaitLimit()));
  const std::vector<std::string> codes = {"EURUSD", "XAUUSD", "BTCUSD", "US30", "GBPUSD", "ETHUSD", "USDJPY", "NAS100"};
  std::vector<std::string> asked;
  std::string subscriptions;
  for (int round = 0; round < 4; ++round)
    for (const std::string& code : codes) {
      asked.push_back(code);
      subscriptions += "{\"p\":{\"codes\":\"DRAVIK|" + code + ",\"},\"type\":\"rtc\"}$_";
    }
  client.Send(subscriptions);  // one write: the stand-in answers them one after the other

  // The code of every record, in the order received.
  auto received = [&] {
    std::vector<std::string> order;
    for (std::size_t at = probe.text.find("DRAVIK,"); at != std::string::npos; at = probe.text.find("DRAVIK,", at + 1)) {
      std::size_t from = at + 7;
      order.push_back(probe.text.substr(from, probe.text.find(',', from) - from));
    }
    return order;
  };
  ASSERT_TRUE(probe.WaitFor([&] { return received().size() >= asked.size(); }, dravik_test::WaitLimit()));
  {
    std::lock_guard<std::mutex> l(probe.m);
    EXPECT_EQ(received(), asked);
  }
  client.Stop();
  broker.Stop();
  const std::string errors = broker.Output();
  const std::string said = "DRAVIK_STANDIN_JITTER_SEED=20261216";
  EXPECT_NE(errors.find("late by 0..40 ms"), std::string::npos) << errors;
  ASSERT_NE(errors.find(said), std::string::npos) << "the seed is said, so that the run can be had again: " << errors;
  EXPECT_EQ(errors.find(said, errors.find(said) + 1), std::string::npos) << "once: " << errors;
}
