// API-host discovery: the caller's country from the geolocation service, the region list from
// the storage host, and the start that follows the host found when "server.ini" names none.
#include <httplib.h>

#include <mutex>
#include <thread>

#include "AppTestEnv.h"
#include "app/CSpalshDlg.h"
#include "app/ServerConfig.h"
#include "app/StartupRequests.h"
#include "base/UrlHost.h"

namespace apptest {
namespace {

// The two outside services on loopback, answering what the test sets.
class DiscoveryServices {
 public:
  // Both routes are registered and the port is bound before the thread starts, so port_ is already
  // set when Config() builds its addresses. The handlers run on the server's side while a test
  // calls Set(), so they read the answers under mutex_. Only the country reply has a settable
  // status.
  DiscoveryServices() {
    server_.Get("/geo", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      res.status = geoStatus_;
      res.set_content(geo_, "application/json");
    });
    server_.Get("/pcdomain.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      res.set_content(domains_, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() ends the listening loop that the thread runs; without it join() would wait forever, and
  // destroying a thread not yet joined would end the program.
  ~DiscoveryServices() {
    server_.stop();
    thread_.join();
  }
  // The three answers change together under one lock, but a look-up fetches them in two requests.
  // Call this between look-ups, or one could pair an old country with a new list.
  void Set(int geoStatus, std::string geo, std::string domains) {
    std::lock_guard<std::mutex> lock(mutex_);
    geoStatus_ = geoStatus;
    geo_ = std::move(geo);
    domains_ = std::move(domains);
  }
  DiscoveryConfig Config() const {
    DiscoveryConfig c;
    c.geoUrl = "http://127.0.0.1:" + std::to_string(port_) + "/geo";
    c.domainListUrl = "http://127.0.0.1:" + std::to_string(port_) + "/pcdomain.json";
    c.ownHosts = {"dravik.example"};
    return c;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Guards the status and the two bodies below. port_ needs no lock, as it is written before the
  // thread starts and only read afterwards.
  std::mutex mutex_;
  int geoStatus_ = 200;
  std::string geo_, domains_;
};

TEST(DiscoveryTest, TheCountrysRegionOrTheDefaultGivesTheHost) {
  DiscoveryServices services;
  const std::string regions =
      R"({"regions":[{"country":"SG","apiHost":"https://sg.dravik.example"},)"
      R"({"country":"DE","apiHost":"https://de.dravik.example"}],"default":"https://api.dravik.example"})";
  struct Case {
    const char* name;
    int geoStatus;
    const char* geo;
    std::string domains;
    // An empty string means that discovery yields no host.
    const char* host;
  };
  // Each failing row spoils one thing and leaves the rest usable. The 503 row still carries a
  // valid body naming DE, so only the status can make its result empty. A failed country look-up
  // also gives nothing, although the list has a default: the default serves a known country
  // without a region, such as BR.
  const Case cases[] = {
      {"the country's region, without regard to case", 200, R"({"status":"success","countryCode":"de"})", regions,
       "https://de.dravik.example"},
      {"no region of the country: the default", 200, R"({"status":"success","countryCode":"BR"})", regions,
       "https://api.dravik.example"},
      {"neither: nothing", 200, R"({"status":"success","countryCode":"BR"})", R"({"regions":[]})", ""},
      {"the service failed", 200, R"({"status":"fail"})", regions, ""},
      {"an error page", 503, R"({"status":"success","countryCode":"DE"})", regions, ""},
      {"not JSON", 200, "<html>", regions, ""},
      {"an unreadable list", 200, R"({"status":"success","countryCode":"DE"})", "[1,", ""},
  };
  for (const Case& c : cases) {
    services.Set(c.geoStatus, c.geo, c.domains);
    EXPECT_EQ(DiscoverApiHost(services.Config()), c.host) << c.name;
  }
}

// Whoever answers the look-up (the country service is reached over the network, the list may be
// altered) can only pick among the broker's own https hosts: never plain http, never elsewhere.
TEST(DiscoveryTest, OnlyTheBrokersOwnHttpsHostsCanBeChosen) {
  DiscoveryServices services;
  // The refused rows resemble an own host without being one: dravik.example is only the front of a
  // longer name, or stands before an "@", where it is user information and the real host is
  // evil.example. One row has the right host but no scheme.
  struct Case {
    const char* apiHost;
    bool chosen;
  } cases[] = {
      {"https://de.dravik.example", true},
      {"https://de.dravik.example:8443/api", true},
      {"http://de.dravik.example", false},
      {"https://evil.example", false},
      {"https://dravik.example.evil.example", false},
      {"https://evil.example\\.dravik.example", false},
      {"https://de.dravik.example@evil.example", false},
      {"de.dravik.example", false},
      {"http://127.0.0.1:8080", false},
  };
  for (const Case& c : cases) {
    // This list has no default, so a refused region leaves an empty result instead of falling back
    // to another host.
    services.Set(200, R"({"status":"success","countryCode":"DE"})",
                 std::string(R"({"regions":[{"country":"DE","apiHost":")") + c.apiHost + R"("}]})");
    EXPECT_EQ(DiscoverApiHost(services.Config()), c.chosen ? c.apiHost : "") << c.apiHost;
  }
  DiscoveryConfig standIn = services.Config();
  standIn.ownHosts = {"127.0.0.1"};
  EXPECT_EQ(DiscoverApiHost(standIn), "http://127.0.0.1:8080") << "a loopback stand-in the list names";
}

TEST(DiscoveryTest, TheBuiltInAddressesAreHttpsAndOnlyTheUsersOwnCanBePlain) {
  const ServerConfig builtIn = ServerConfig::Parse("");
  // rfind with position 0 can match only at the start, so this tests the prefix.
  for (const std::string& url : {builtIn.apiUrl, builtIn.klineUrl, builtIn.webRoot, builtIn.loggerUrl,
                                 builtIn.depositUrl, builtIn.withdrawUrl, builtIn.vipUrl})
    EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  EXPECT_TRUE(urlhost::IsOwnAddress(builtIn.apiUrl, ServerConfig::OwnHosts()));
  EXPECT_TRUE(urlhost::IsOwnAddress(DiscoveryConfig().domainListUrl, ServerConfig::OwnHosts()));
  // The country service is an outside one, so it is held to https but not to the own hosts.
  EXPECT_EQ(DiscoveryConfig().geoUrl.rfind("https://", 0), 0u);
  const ServerConfig written = ServerConfig::Parse("[server]\naddr=http://10.0.0.5:8080\n");
  EXPECT_EQ(written.apiUrl, "http://10.0.0.5:8080") << "what the user wrote stands";
  EXPECT_TRUE(written.serverConfigured) << "and no look-up replaces it";
}

class DiscoveryStartTest : public AppEnv {
 protected:
  // The setting is static and would otherwise carry over into later tests of the same process.
  void TearDown() override {
    CSpalshDlg::SetDiscoveryConfigForTesting(nullptr);
    AppEnv::TearDown();
  }
};

TEST_F(DiscoveryStartTest, WithNoServerNamedTheStartFollowsTheHostFound) {
  WriteServerIni("");  // nothing named: the splash asks where to go
  DiscoveryServices services;
  services.Set(200, R"({"status":"success","countryCode":"GB"})",
               R"({"regions":[{"country":"GB","apiHost":")" + broker_->BaseUrl() + R"("}]})");
  DiscoveryConfig config = services.Config();
  config.ownHosts = {"127.0.0.1"};  // the stand-in stands for the broker's own host
  CSpalshDlg::SetDiscoveryConfigForTesting(&config);
  // The driven clock moves on while the splash waits for discovery and its one second.
  bool seen = false;
  // Each tick queues the next one. The seen flag keeps the chain alive before the splash has
  // opened; it ends at the first tick that finds the splash gone again. At 100 ms a tick, the
  // splash's one second takes ten ticks.
  std::function<void()> tick = [&] {
    const bool up = OpenHost<CSpalshDlg>() != nullptr;
    seen = seen || up;
    if (seen && !up) return;
    driver_->Advance(std::chrono::milliseconds(100));
    driver_->RunWhenIdle(tick);
  };
  // Queued before InitInstance, because the ticks have to run while that call is still in
  // progress.
  driver_->RunWhenIdle(tick);
  CDravikApp& app = NewApp();
  ASSERT_EQ(app.InitInstance({(folder_ / "dravik").string()}), 1) << "the start-up requests reach the host found";
  EXPECT_EQ(app.GetApiUrl(), broker_->BaseUrl());
  EXPECT_EQ(AppServices::GetKLineAddress(), broker_->BaseUrl()) << "the K-line host follows";
  EXPECT_GT(Calls("/api/startup/init"), 0);
}

}  // namespace
}  // namespace apptest
