// The drawing store's index at sign-in and the drawing-tool palette's messages to the main window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "ctrls/XMsgBox.h"
#include "drawtool/CDlgDrawToolWnd.h"
#include "drawtool/CDrawToolData.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Window.h"
#include "tests/quote/QuoteWindowEnv.h"

namespace {

namespace fs = std::filesystem;

class DrawToolDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs in parallel apart; the removal below clears what
    // a crashed run with the same id may have left.
    folder_ = fs::temp_directory_path() / ("drawtool-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A user folder whose index file holds text (no file for nullptr).
  std::string UserWith(const std::string& user, const char* text) {
    const fs::path dir = folder_ / user;
    fs::create_directories(dir / "drawtool");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // LoadIndex reads it. The folder exists even without a file.
    if (text) std::ofstream(dir / "drawtool" / "key_draw_index.idx") << text;
    return dir.string();
  }

  fs::path folder_;
};

TEST_F(DrawToolDataTest, SignInReadsTheUsersIndexAndForgetsThePreviousOne) {
  using Index = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    const char* file;
    Index index;
  };
  // The order matters: the damaged and the empty index follow cases that left entries in the
  // store, so they also show that a failed read clears the map.
  const Case cases[] = {
      {"no index yet", nullptr, {}},
      {"two instruments",
       R"({"index":[{"goods":"BTCUSD","updatetime":"20251210093000"},{"goods":"EURUSD","updatetime":"20251211120000"}]})",
       {{"BTCUSD", "20251210093000"}, {"EURUSD", "20251211120000"}}},
      {"entries without a code are skipped", R"({"index":[{"updatetime":"1"},{"goods":""},{"goods":"XAUUSD"}]})",
       {{"XAUUSD", ""}}},
      {"a damaged file is an empty index", R"({"index":[{"goods":"BTC)", {}},
      {"an empty index", R"({"index":null})", {}},
  };
  CDrawToolData* store = CDrawToolData::GetInstance();
  ASSERT_EQ(store, CDrawToolData::Instance());
  int user = 0;
  for (const Case& c : cases) {
    // Every case is a sign-in after the previous one, so nothing of the last user may remain.
    store->LoadIndex(UserWith("user" + std::to_string(++user), c.file));
    EXPECT_EQ(store->GetIndex(), c.index) << c.name;
  }
}

// The shown button of that id (a message box keeps one page of buttons per button set).
kit::SWindow* ShownButton(kit::SWindow* root, int id) {
  if (!root) return nullptr;
  // The id alone is not enough, since hidden pages can hold a button of the same id. The search
  // goes depth first and gives nullptr when no shown button matches.
  if (root->GetID() == id && root->IsVisible(true)) return root;
  for (int i = 0; i < root->GetChildrenCount(); ++i)
    if (kit::SWindow* w = ShownButton(root->GetChild(i), id)) return w;
  return nullptr;
}

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quotetest::FreshKit();
    driver_ = std::make_unique<kit::TestDriver>();
    // The handler keeps just the two palette messages, in order of arrival, and still passes
    // everything on to the default procedure.
    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 800, 600, nullptr,
                                [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
                                  if (msg == WM_DRAWTOOL_COMMAND || msg == WM_DRAWTOOL_NOTIFY)
                                    posted_.push_back({msg, wp, lp});
                                  return win::DefWindowProc(h, msg, wp, lp);
                                });
    AppServices::SetMainHwnd(main_);
    ASSERT_TRUE(palette_.Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW));
    // The palette is created directly and not as a dialog, so the test sends the dialog's
    // initialisation message itself, before the window is shown.
    win::SendMessage(palette_.GetHwnd(), win::WM_INITDIALOG, 0, 0);
    win::ShowWindow(palette_.GetHwnd(), win::SW_SHOW);
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp failed, hence the check for a window. The
    // palette goes before its parent, and the driver last, once no window is left.
    if (palette_.GetHwnd()) palette_.DestroyWindow();
    AppServices::SetMainHwnd(nullptr);
    win::DestroyWindow(main_);
    driver_.reset();
  }

  struct Posted {
    win::UINT msg;
    win::WPARAM wp;
    win::LPARAM lp;
    bool operator==(const Posted&) const = default;
  };
  // What the palette posted since the last call.
  std::vector<Posted> Take() {
    // Without pumping, messages still in the queue would show up in the next call's result.
    driver_->PumpUntilIdle();
    return std::exchange(posted_, {});
  }
  win::WPARAM Self() const { return reinterpret_cast<win::WPARAM>(&palette_); }
  kit::SWindow* Tool(int id) { return palette_.GetRoot()->FindChildByID(id); }

  std::unique_ptr<kit::TestDriver> driver_;
  win::HWND main_ = nullptr;
  std::vector<Posted> posted_;
  CDlgDrawToolWnd palette_;
};

TEST_F(PaletteTest, ToolsArmThroughTheMainWindowAndTheSelectionIsClearedOnRequest) {
  ASSERT_NE(Tool(35), nullptr);
  driver_->Click(Tool(35));
  EXPECT_EQ(Take(), (std::vector<Posted>{{WM_DRAWTOOL_NOTIFY, Self(), 35}}));
  EXPECT_TRUE(Tool(35)->IsChecked());
  EXPECT_EQ(palette_.GetCurrentTool(), 35);

  // The main window clears the pressed button after each command it forwards; undo re-arms.
  palette_.ResetSelection();
  EXPECT_FALSE(Tool(35)->IsChecked());
  driver_->Click(palette_.FindChildByName("bt_undo"));
  EXPECT_EQ(Take(), (std::vector<Posted>{{WM_DRAWTOOL_NOTIFY, Self(), 35}}));

  driver_->Click(Tool(10));
  driver_->Click(palette_.FindChildByName("bt_select"));
  EXPECT_EQ(Take(), (std::vector<Posted>{{WM_DRAWTOOL_NOTIFY, Self(), 10}, {WM_DRAWTOOL_NOTIFY, Self(), 0}}));
  EXPECT_FALSE(Tool(10)->IsChecked());
  EXPECT_EQ(palette_.GetCurrentTool(), 0);

  driver_->Click(Tool(15));
  // Drops the message that armed tool 15, so that the next check sees the hide button's message
  // alone.
  Take();
  driver_->Click(palette_.FindChildByName("bt_hide"));
  EXPECT_EQ(Take(), (std::vector<Posted>{{WM_DRAWTOOL_COMMAND, Self(), 0}}));
  EXPECT_FALSE(win::IsWindowVisible(palette_.GetHwnd()));
  EXPECT_FALSE(Tool(15)->IsChecked());
}

TEST_F(PaletteTest, ClearingAllDrawingsAsksFirst) {
  for (int answer : {2, 1}) {
    // Queued before the click on bt_clear, because the answer has to be given while the box that
    // click opens is waiting. Id 2 cancels and id 1 confirms.
    driver_->RunWhenIdle([&] {
      for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
        if (auto* box = dynamic_cast<XMsgBox*>(h); box && box->GetHwnd()) {
          driver_->Click(ShownButton(box->GetRoot(), answer));
          return;
        }
    });
    driver_->Click(palette_.FindChildByName("bt_clear"));
    // Unlike the other messages this one carries 0 and not the palette's address in wp; the 3 in
    // lp tells it from the 0 of the hide button.
    const std::vector<Posted> expected = answer == 1 ? std::vector<Posted>{{WM_DRAWTOOL_COMMAND, 0, 3}} : std::vector<Posted>{};
    EXPECT_EQ(Take(), expected) << (answer == 1 ? "OK deletes every drawing" : "Cancel deletes nothing");
  }
}

}  // namespace
