// dravik-broker: the loopback broker stand-in as a program.
//   dravik-broker [--port N] [--quote-port N] [--push-port N] [--ready-file F] [--seed S] [--tick-ms T]
//                 [--copy-type N]
// --port 0 (the default) picks free ports; the ready file receives "api=", "quote=" and "push="
// lines once all three listen, and the same lines go to standard output. --copy-type gives the
// signed-in account that copy type ("cowType"; 0, the default, publishes no orders for copying).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "tools/broker/Broker.h"
#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

bool ReadNumber(const char* text, unsigned long long max, unsigned long long& out) {
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return end && *end == '\0' && *text != '\0' && out <= max;
}

}  // namespace

int main(int argc, char** argv) {
  broker::BrokerOptions options;
  options.tickMs = 500;
  // Nothing is kept between runs but the clock: no id of an earlier run is given again.
  options.ids = broker::IdStart::FromClock(broker::RealNowMs());
  std::string readyFile;
  int copyType = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](unsigned long long max, unsigned long long& out) {
      if (i + 1 >= argc || !ReadNumber(argv[i + 1], max, out)) {
        std::cerr << "dravik-broker: " << arg << " needs a number\n";
        std::exit(2);
      }
      ++i;
    };
    unsigned long long n = 0;
    if (arg == "--port") {
      value(65535, n);
      options.apiPort = static_cast<std::uint16_t>(n);
    } else if (arg == "--quote-port") {
      value(65535, n);
      options.quotePort = static_cast<std::uint16_t>(n);
    } else if (arg == "--push-port") {
      value(65535, n);
      options.pushPort = static_cast<std::uint16_t>(n);
    } else if (arg == "--seed") {
      value(~0ull, n);
      options.seed = n;
    } else if (arg == "--tick-ms") {
      value(3600000, n);
      options.tickMs = static_cast<int>(n);
    } else if (arg == "--copy-type") {
      value(1000, n);
      copyType = static_cast<int>(n);
    } else if (arg == "--ready-file" && i + 1 < argc) {
      readyFile = argv[++i];
    } else {
      std::cerr << "usage: dravik-broker [--port N] [--quote-port N] [--push-port N] [--ready-file F] [--seed S] "
                   "[--tick-ms T] [--copy-type N]\n";
      return 2;
    }
  }

  broker::Broker broker(options);
  broker.WithApiState([copyType](broker::BrokerState& s) { s.copyType = copyType; });
  if (!broker.Start()) {
    std::cerr << "dravik-broker: cannot listen on the requested ports\n";
    return 1;
  }
  std::string ports = "api=" + std::to_string(broker.ApiPort()) + "\nquote=" + std::to_string(broker.QuotePort()) +
                      "\npush=" + std::to_string(broker.PushPort()) + "\n";
  std::cout << ports << std::flush;
  if (!readyFile.empty()) {
    // Written whole under another name first, so a reader never sees half a file.
    std::string temp = readyFile + ".tmp";
    {
      std::ofstream out(temp, std::ios::trunc);
      out << ports;
      if (!out) {
        std::cerr << "dravik-broker: cannot write " << readyFile << "\n";
        return 1;
      }
    }
    if (std::rename(temp.c_str(), readyFile.c_str()) != 0) {
      std::cerr << "dravik-broker: cannot write " << readyFile << "\n";
      return 1;
    }
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  broker.Stop();
  return 0;
}
