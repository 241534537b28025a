#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/http/Http.h"

extern char** environ;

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

}  // namespace

TEST(BrokerProgram, WritesItsPortsServesAndStopsOnTerm) {
  auto ready = std::filesystem::temp_directory_path() / ("dravik_broker_ready_" + std::to_string(::getpid()));
  std::filesystem::remove(ready);
  std::string program = DRAVIK_BROKER_PROGRAM, readyText = ready.string();
  const char* argv[] = {program.c_str(), "--port", "0", "--ready-file", readyText.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);

  std::map<std::string, int> ports;
  for (int i = 0; i < 500 && ports.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (std::filesystem::exists(ready)) ports = ReadPorts(ready);
  }
  ASSERT_EQ(ports.size(), 3u) << "the ready file names the api, quote and push ports";
  EXPECT_GT(ports["api"], 0);
  EXPECT_GT(ports["quote"], 0);
  EXPECT_GT(ports["push"], 0);

  http::Session s;
  s.SetUrl({"http://127.0.0.1:" + std::to_string(ports["api"]) + "/api/startup/init"});
  s.SetTimeout({3000});
  s.SetBody({"{}"});
  EXPECT_EQ(s.Post().status_code, 200);

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::filesystem::remove(ready);
}

TEST(BrokerProgram, RefusesABadPort) {
  std::string program = DRAVIK_BROKER_PROGRAM;
  const char* argv[] = {program.c_str(), "--port", "70000", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}
