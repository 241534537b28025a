#include "tools/broker/Jitter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace broker {

namespace {

// A whole non-negative number, or `fallback` for an absent or unreadable value.
unsigned long long EnvNumber(const char* name, unsigned long long fallback, bool* found = nullptr) {
  const char* text = std::getenv(name);
  if (found) *found = false;
  if (!text || !*text) return fallback;
  char* end = nullptr;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (*end != '\0' || text[0] == '-') {
    std::fprintf(stderr, "broker stand-in: %s=%s is not a whole number; ignored\n", name, text);
    return fallback;
  }
  if (found) *found = true;
  return n;
}

}  // namespace

Jitter& Jitter::Get() {
  static Jitter* jitter = [] {
    // Over a minute late is a hang, not a late reply.
    const int maxMs = static_cast<int>(std::min<unsigned long long>(EnvNumber("DRAVIK_STANDIN_JITTER_MS", 0), 60000));
    bool given = false;
    std::uint64_t seed = EnvNumber("DRAVIK_STANDIN_JITTER_SEED", 0, &given);
    if (!given) seed = std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32);
    auto* j = new Jitter(maxMs, seed);  // never destroyed: servers may draw while the process ends
    if (j->On())
      std::fprintf(stderr, "broker stand-in: replies and channel frames late by 0..%d ms, DRAVIK_STANDIN_JITTER_SEED=%llu\n",
                   maxMs, static_cast<unsigned long long>(seed));
    return j;
  }();
  return *jitter;
}

Jitter::Jitter(int maxMs, std::uint64_t seed) : maxMs_(maxMs), seed_(seed), random_(seed) {}

std::chrono::milliseconds Jitter::Next() {
  if (!On()) return std::chrono::milliseconds(0);
  std::lock_guard<std::mutex> lock(mutex_);
  return std::chrono::milliseconds(std::uniform_int_distribution<int>(0, maxMs_)(random_));
}

}  // namespace broker
