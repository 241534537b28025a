// Late replies on demand. With DRAVIK_STANDIN_JITTER_MS=N in the environment, every API reply and
// every channel frame of the stand-in leaves after a random 0..N ms, the order on each connection
// kept. A client, or a test, that reads a state before the reply that makes it then fails at once
// rather than once in hundreds of runs. The seed is printed once per process on standard error and
// taken from DRAVIK_STANDIN_JITTER_SEED when set, so a failing run can be run again.
//
// Process-wide and thread-safe: the HTTP server's threads and the channel servers' I/O threads
// draw from one generator.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

namespace broker {

class Jitter {
 public:
  // The one of this process, read from the environment at first use.
  static Jitter& Get();

  Jitter(int maxMs, std::uint64_t seed);

  bool On() const { return maxMs_ > 0; }
  int MaxMs() const { return maxMs_; }
  std::uint64_t Seed() const { return seed_; }
  // A delay of 0..MaxMs() ms; zero when off.
  std::chrono::milliseconds Next();

 private:
  int maxMs_;
  std::uint64_t seed_;
  std::mutex mutex_;
  std::mt19937_64 random_;
};

}  // namespace broker
