// Test support: the fixture of windows that talk to the broker stand-in through a relay (which
// records every request and can answer a path itself): the kit and its driver as the suite makes
// them, the stand-in on a seed of the suite's own, the process-wide settings store over a fresh
// folder, a main window of the suite's own that forwards the shell's broadcasts to the windows
// registered for them, and the process-wide API client pointed at the relay. The suite signs in
// as it needs to. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Window.h"
#include "tests/net/api_fixture.h"
#include "tests/support/ShellWindows.h"
#include "tests/support/StandIn.h"
#include "tools/broker/Broker.h"

namespace teststandin {

class StandInWindowEnv : public ::testing::Test {
 protected:
  // seed: the stand-in's market; folder: the settings folder's prefix; the main window's size
  // (a page the suite opens over it may need room).
  StandInWindowEnv(std::uint64_t seed, std::string folder, int mainWidth = 10, int mainHeight = 10)
      : seed_(seed), folderPrefix_(std::move(folder)), mainWidth_(mainWidth), mainHeight_(mainHeight) {}

  void SetUp() override {
    OpenKit();
    ASSERT_TRUE(Start(broker_, seed_));
    relay_ = std::make_unique<apitest::Relay>(broker_->BaseUrl());
    folder_ = FreshFolder(folderPrefix_);
    CUserDataMgr::GetInstance().InitAt(folder_.string());

    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, mainWidth_, mainHeight_, nullptr,
                                [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                  return MainProc(h, msg, w, l);
                                });
    AppServices::SetMainHwnd(main_);
    ForwardBroadcasts(broadcast_, registered_);
    XHttpClient::GetInstance().Init(relay_->Url(), 10000, 4);
  }

  void TearDown() override {
    XHttpClient::GetInstance().Uninit();
    XHttpClient::GetInstance().SetLogin(false);
    AppServices::SetBroadcaster(nullptr);
    AppServices::SetMainHwnd(nullptr);
    if (main_) win::DestroyWindow(main_);
    CloseKit();
    if (broker_) broker_->Stop();
    relay_.reset();
    CUserDataMgr::GetInstance().SaveAccount(AccountInfoModel(), false);
    if (!folder_.empty()) RemoveFolder(folder_);
  }

  // The kit and driver_, before any window is made.
  virtual void OpenKit() = 0;
  // What goes with the main window, before the stand-in stops.
  virtual void CloseKit() {}
  // The suite's main window.
  virtual win::LRESULT MainProc(win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) = 0;

  std::unique_ptr<kit::TestDriver> driver_;
  std::unique_ptr<broker::Broker> broker_;
  std::unique_ptr<apitest::Relay> relay_;
  std::filesystem::path folder_;
  win::HWND main_ = nullptr;
  std::set<win::HWND> registered_;  // the windows the shell's broadcasts reach
  Messages posted_, broadcast_;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();

 private:
  std::uint64_t seed_;
  std::string folderPrefix_;
  int mainWidth_, mainHeight_;
};

}  // namespace teststandin
