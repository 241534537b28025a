// API-host discovery: the caller's country from the geolocation service, the region list from
// the storage host, and the start that follows the host found when "server.ini" names none.
#include <httplib.h>

#include <mutex>
#include <thread>

#include "AppTestEnv.h"
#include "app/CSpalshDlg.h"
#include "app/StartupRequests.h"

namespace apptest {
namespace {

// The two outside services on loopback, answering what the test sets.
class DiscoveryServices {
 public:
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
  ~DiscoveryServices() {
    server_.stop();
    thread_.join();
  }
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
    return c;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int geoStatus_ = 200;
  std::string geo_, domains_;
};

TEST(DiscoveryTest, TheCountrysRegionOrTheDefaultGivesTheHost) {
  DiscoveryServices services;
  const std::string regions =
      R"({"regions":[{"country":"SG","apiHost":"http://sg.example"},{"country":"DE","apiHost":"http://de.example"}],)"
      R"("default":"http://any.example"})";
  struct Case {
    const char* name;
    int geoStatus;
    const char* geo;
    std::string domains;
    const char* host;
  };
  const Case cases[] = {
      {"the country's region, without regard to case", 200, R"({"status":"success","countryCode":"de"})", regions,
       "http://de.example"},
      {"no region of the country: the default", 200, R"({"status":"success","countryCode":"BR"})", regions,
       "http://any.example"},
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

class DiscoveryStartTest : public AppEnv {
 protected:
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
  const DiscoveryConfig config = services.Config();
  CSpalshDlg::SetDiscoveryConfigForTesting(&config);
  // The driven clock moves on while the splash waits for discovery and its one second.
  bool seen = false;
  std::function<void()> tick = [&] {
    const bool up = OpenHost<CSpalshDlg>() != nullptr;
    seen = seen || up;
    if (seen && !up) return;
    driver_->Advance(std::chrono::milliseconds(100));
    driver_->RunWhenIdle(tick);
  };
  driver_->RunWhenIdle(tick);
  CDravikApp& app = NewApp();
  ASSERT_EQ(app.InitInstance({(folder_ / "dravik").string()}), 1) << "the start-up requests reach the host found";
  EXPECT_EQ(app.GetApiUrl(), broker_->BaseUrl());
  EXPECT_EQ(AppServices::GetKLineAddress(), broker_->BaseUrl()) << "the K-line host follows";
  EXPECT_GT(Calls("/api/startup/init"), 0);
}

}  // namespace
}  // namespace apptest
