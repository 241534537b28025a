// Starts another program from a test without running any of the test's own code in the child.
// A test process has threads (the stand-in's, the toolkit's), and the sanitizer's allocator does
// not take its locks around fork(): a forked child that allocates before it execs (a path joined,
// a variable set, a file opened through stdio) waits for ever on a lock another thread held at
// that instant, which a loaded machine makes likely. posix_spawn runs nothing but the file
// actions and the exec in the child; everything it needs is built here first.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace test {

// The signals as a fresh session has them, whatever this test was started with (nohup, a
// blocked mask): set on `attributes`, made by posix_spawnattr_init, for a posix_spawn.
inline void WithFreshSessionSignals(posix_spawnattr_t* attributes) {
  sigset_t none, quits;
  sigemptyset(&none);
  sigemptyset(&quits);
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&quits, s);
  posix_spawnattr_setsigmask(attributes, &none);
  posix_spawnattr_setsigdefault(attributes, &quits);
  posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// This process's environment with `set` put over it and the variables named in `unset` left out,
// as "NAME=value" texts for an exec.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& set,
                                                const std::vector<std::string>& unset = {}) {
  const auto named = [](const char* e, const std::string& name) {
    return std::strncmp(e, name.c_str(), name.size()) == 0 && e[name.size()] == '=';
  };
  std::vector<std::string> vars;
  for (const auto& [name, value] : set) vars.push_back(name + "=" + value);
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (const auto& [name, value] : set) replaced = replaced || named(*e, name);
    for (const std::string& name : unset) replaced = replaced || named(*e, name);
    if (!replaced) vars.emplace_back(*e);
  }
  return vars;
}

// Runs `argv` (the program looked up on PATH) with its standard output and error appended to
// `output` ("/dev/null" drops them) and the environment of this process with `env` set over it;
// the child's pid, or -1 when it could not be started.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::string& output = "/dev/null",
                   const std::vector<std::pair<std::string, std::string>>& env = {}) {
  if (argv.empty()) return -1;
  std::vector<std::string> vars = EnvironmentWith(env);
  std::vector<char*> envp, args;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (std::string& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

}  // namespace test
