// The indicator parameter dialog on a live chart: MACD's parameters changed, previewed at once,
// saved for the user and read back after a restart; the range rules of the value edits; cancel,
// colours, and what OK keeps when the indicator is unknown.
#include "tests/chartwnd/ChartWndEnv.h"

#include "base/UserDataMgr.h"
#include "chartwnd/XColorDlg.h"
#include "chartwnd/XIndParamDlg.h"
#include "net/UserDataRequests.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/Text.h"
#include "platform/win/System.h"
#include "web/SMBWebView.h"

#include <json/json.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace {

// Each test starts signed in and with the indicator cache reset, so the settings a pane shows come
// from the formula or from what the test itself stored. Tests open a chart first, then drive the
// dialog either through its modal loop or as a plain window.
class IndParam : public chartwndtest::ChartWndEnv {
 protected:
  void SetUp() override {
    ChartWndEnv::SetUp();
    SignIn();
    CUserDataRequests::GetInstance().ResetIndicatorCache();
  }
  // The pane is looked up by position in the current chart window on each call. It still gives the
  // right pane after a test replaces the window, and the same pane after SetIndicator puts another
  // indicator in it. A chart must already be open.
  chart::CChartEx* MacdPane() { return static_cast<SChartWnd*>(chartWnd_.get())->GetBlock()->GetPanes()[1]; }
  // Reads DIFF on the newest bar. If the pane has no such output, the failure is recorded and 0 is
  // returned, so the test goes on.
  double Diff(chart::CChartEx* pane) {
    double v = 0;
    const int last = pane->GetContext()->GetBarCount() - 1;
    EXPECT_TRUE(pane->GetOutputValue("DIFF", last, &v));
    return v;
  }
  // Gives null when the list, the row's panel or the named child is missing. Rows are looked up
  // after UpdateWindowNow has laid the dialog out.
  static kit::SWindow* RowChild(XIndParamDlg& dlg, const char* list, int row, const char* name) {
    auto* lv = dlg.FindChildByName2<kit::SListView>(list);
    kit::SItemPanel* panel = lv ? lv->GetItemPanel(row) : nullptr;
    return panel ? panel->FindChildByName(name) : nullptr;
  }
  // The dialog as a plain window over the chart, for the steps that need no modal loop.
  std::unique_ptr<XIndParamDlg> OpenDialog(chart::CChartEx* pane) {
    // The dialog works on the pane passed in, so the pane's indicator must be set before this
    // call.
    auto dlg = std::make_unique<XIndParamDlg>(pane);
    driver_->Open(*dlg);
    dlg->UpdateWindowNow();
    return dlg;
  }
};

// The dialog runs its own modal loop here, so the edits are made by a script queued before the
// dialog opens. The test body continues only once that script has pressed OK.
TEST_F(IndParam, ChangingMacdRecalculatesSavesAndSurvivesARestart) {
  OpenMainChart("XAUUSD");
  chart::CChartEx* pane = MacdPane();
  ASSERT_EQ(pane->GetIndicatorName(), L"MACD");
  const double before = Diff(pane);
  double previewed = 0;
  // The function queues itself again by reference, so it has to stay alive until the dialog
  // closes. Being a local of the test body, it does.
  std::function<void()> script = [&] {
    XIndParamDlg* dlg = XIndParamDlg::GetRunning();
    // The idle callback may run before the dialog is up, in which case it tries again on the next
    // idle.
    if (!dlg) return driver_->RunWhenIdle(script);
    dlg->UpdateWindowNow();
    kit::SWindow* slow = RowChild(*dlg, "lv_par", 0, "et_p");
    ASSERT_TRUE(slow);
    // The first slot is the slow period, with 26 as its default; the fast one, 12, is in the
    // second slot.
    EXPECT_EQ(slow->GetWindowText(), L"26");
    EXPECT_EQ(slow->GetToolTipText(), L"1 ~ 300");
    slow->SetWindowText(L"40");  // as typed
    // The new DIFF can be read only once the recalculation has been taken in; without this wait
    // the preview could still hold the value for 26.
    ASSERT_TRUE(WaitCalculated(static_cast<SChartWnd*>(chartWnd_.get())->GetBlock()));
    previewed = Diff(pane);
    EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("MACD"), "") << "nothing is saved before OK";
    driver_->Click(dlg->FindChildByName("bt_ok"));
  };
  // The script must be queued first: the next call does not return until the dialog is closed, so
  // nothing after it could press OK.
  driver_->RunWhenIdle(script);
  chart::ChartHooks::Get().openIndicatorDialog(pane);
  EXPECT_NE(previewed, before) << "the chart recalculates while the dialog is open";
  const std::string stored = CUserDataMgr::GetInstance().GetUserValue("MACD");
  EXPECT_NE(stored.find("\"value\":40"), std::string::npos) << stored;
  // The value is stored locally by the time the dialog returns, while the request to the server
  // arrives later and has to be pumped for.
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/user/value/add") == 1; }));
  EXPECT_EQ(relay_->Last("/api/user/value/add")["optKey"], "MACD");

  // A restart: a new chart window with nothing cached reads the saved choice.
  chartWnd_.reset();
  // Dropping the window alone is not enough: with the cache still filled, the new pane could show
  // 40 without reading the stored value.
  CUserDataRequests::GetInstance().ResetIndicatorCache();
  OpenMainChart("XAUUSD");
  chart::CChartEx* again = MacdPane();
  ASSERT_EQ(again->GetIndicatorSettings().params.size(), 3u);
  EXPECT_EQ(again->GetIndicatorSettings().params[0].value, 40);
  // The same DIFF as in the preview shows that the restored 40 is used in the calculation, not
  // merely listed among the parameters.
  EXPECT_DOUBLE_EQ(Diff(again), previewed);
}

// SetWindowText stands for typing and CommitParam for leaving the field. The slot runs from 1 to
// 300, and the three places that hold the value (field, working copy and pane) must agree after
// each commit.
TEST_F(IndParam, ValuesStayInTheirRange) {
  OpenMainChart("XAUUSD");
  auto dlg = OpenDialog(MacdPane());
  kit::SWindow* slow = RowChild(*dlg, "lv_par", 0, "et_p");
  ASSERT_TRUE(slow);
  const struct {
    const wchar_t* typed;
    const wchar_t* left;  // the field once left
    double applied;
  } cases[] = {
      {L"500", L"300", 300}, {L"0", L"1", 1}, {L"abc", L"1", 1}, {L"12ab", L"12", 12}, {L"77", L"77", 77},
  };
  // Out-of-range text is pulled to the nearer limit: 500 becomes 300 and 0 becomes 1. Text without
  // a number counts as the minimum, while "12ab" keeps its leading 12.
  for (const auto& c : cases) {
    slow->SetWindowText(c.typed);
    // The text must stay untouched until the commit, even when it is out of range or no number at
    // all.
    EXPECT_EQ(slow->GetWindowText(), c.typed) << c.typed;
    dlg->CommitParam(0, slow);
    EXPECT_EQ(slow->GetWindowText(), c.left) << c.typed;
    EXPECT_EQ(dlg->GetWorking().params[0].value, c.applied) << c.typed;
    EXPECT_EQ(MacdPane()->GetIndicatorSettings().params[0].value, c.applied) << "applied at once: " << c.typed;
  }
  const struct {
    const wchar_t* from;
    int delta;
    const wchar_t* to;
  } spins[] = {{L"300", 1, L"300"}, {L"299", 1, L"300"}, {L"1", -1, L"1"}, {L"2", -1, L"1"}};
  // A spin step is clamped like a typed value: 299 + 1 gives 300, but 300 + 1 stays at 300, and 1
  // - 1 stays at 1.
  for (const auto& s : spins) {
    slow->SetWindowText(s.from);
    dlg->OnParamSpin(0, slow, s.delta);
    EXPECT_EQ(slow->GetWindowText(), s.to) << s.from << " " << s.delta;
  }
  // This relies on the last spin case having left the field at 1, so one click on the arrow gives
  // 2.
  driver_->Click(RowChild(*dlg, "lv_par", 0, "sp_up"));
  EXPECT_EQ(slow->GetWindowText(), L"2") << "the row's up arrow";
  EXPECT_EQ(dlg->GetWorking().params[0].value, 2);
}

// While typing, the field accepts any text but applies only values within the range; the clamp
// comes with CommitParam. Clamping on each key would turn the "1" of "10" into "2" and make "10"
// impossible to type.
TEST_F(IndParam, TheRangeIsCheckedWhenTheFieldIsLeftNotPerKey) {
  OpenMainChart("XAUUSD");
  // ENE's second parameter: 6, from 2 to 120. Typing "10" passes through "1".
  MacdPane()->SetIndicator(L"ENE");
  auto dlg = OpenDialog(MacdPane());
  kit::SWindow* field = RowChild(*dlg, "lv_par", 1, "et_p");
  ASSERT_TRUE(field);
  // The rest of the test needs a minimum above 1, since only then is the first key of "10" out of
  // range.
  ASSERT_EQ(dlg->GetSlot(1).minimum, 2);
  field->SetWindowText(L"1");
  EXPECT_EQ(field->GetWindowText(), L"1") << "a keystroke was clamped";
  EXPECT_EQ(dlg->GetWorking().params[1].value, 6) << "a value out of range is not applied while typed";
  field->SetWindowText(L"10");
  EXPECT_EQ(field->GetWindowText(), L"10");
  EXPECT_EQ(dlg->GetWorking().params[1].value, 10);
  EXPECT_EQ(MacdPane()->GetIndicatorSettings().params[1].value, 10) << "applied at once";
  // Left at "1", the field takes the minimum.
  field->SetWindowText(L"1");
  // The last applied value was 10, yet the commit goes by the text in the field: "1" is raised to
  // 2 rather than put back to 10.
  dlg->CommitParam(1, field);
  EXPECT_EQ(field->GetWindowText(), L"2");
  EXPECT_EQ(dlg->GetWorking().params[1].value, 2);
}

// Edits reach the pane at once, so cancelling has to undo them there: the period goes from 12 to 5
// and back, and the first line is switched off and on again.
TEST_F(IndParam, CancelPutsBackTheSettingsAsOpened) {
  OpenMainChart("XAUUSD");
  chart::CChartEx* pane = MacdPane();
  const IndicatorSettingsModel before = pane->GetIndicatorSettings();
  auto dlg = OpenDialog(pane);
  RowChild(*dlg, "lv_par", 1, "et_p")->SetWindowText(L"5");
  dlg->OnLineCheck(0, false);
  // Confirms that the change really reached the pane; otherwise the check after the cancel would
  // pass without anything having been undone.
  EXPECT_FALSE(pane->GetIndicatorSettings().styles[0].enable);
  // Called directly because the dialog is open as a plain window, with no modal loop to end.
  dlg->OnCancel();
  const IndicatorSettingsModel after = pane->GetIndicatorSettings();
  EXPECT_EQ(after.params.size(), 3u) << "opened with the formula's parameters";
  EXPECT_EQ(after.params[1].value, 12);
  EXPECT_TRUE(after.styles[0].enable);
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("MACD"), "");
  (void)before;
}

TEST_F(IndParam, AChosenColourRedrawsTheLineButSavesNothing) {
  // The hook takes the place of the colour dialog: it writes the colour through the pointer and
  // returns true for a confirmed choice. A COLORREF keeps red in its low byte, hence 0x0000FF.
  ChartWndShell::Get().chooseColor = [](win::HWND, gfx::COLORREF* c) {
    *c = 0x0000FF;  // pure red
    return true;
  };
  OpenMainChart("XAUUSD");
  chart::CChartEx* pane = MacdPane();
  auto dlg = OpenDialog(pane);
  // The line rows are on the second page, so the page is switched and laid out before a row is
  // looked up.
  driver_->Click(dlg->FindChildByName("v_params_2"));
  dlg->UpdateWindowNow();
  ASSERT_TRUE(RowChild(*dlg, "lv_type", 0, "lb_wnd"));
  driver_->Click(RowChild(*dlg, "lv_type", 0, "lb_wnd"));
  // The attribute is written in the order red, green, blue, alpha, so the COLORREF 0x0000FF reads
  // "#ff0000FF" here.
  EXPECT_EQ(RowChild(*dlg, "lv_type", 0, "lb_color")->GetAttribute("colorBkgnd"), "#ff0000FF");
  EXPECT_EQ(pane->GetIndicatorSettings().styles[0].colorValue, 0x0000FFu);
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("MACD"), "");
}

TEST_F(IndParam, TheColourDialogTakesAPaletteColourOrATypedOne) {
  OpenMainChart("XAUUSD");
  chart::CChartEx* pane = MacdPane();
  auto dlg = OpenDialog(pane);
  driver_->Click(dlg->FindChildByName("v_params_2"));
  dlg->UpdateWindowNow();
  // Taken before any pick, as the value that the cancelled run must leave in place.
  const gfx::COLORREF before = pane->GetIndicatorSettings().styles[0].colorValue;
  const gfx::COLORREF swatch = XColorDlg::Swatch(17);
  // The steps run one after the other while the dialog is up: input given in a step is handled
  // by the dialog's loop before the next one runs.
  auto run = [&](std::vector<std::function<void(XColorDlg&)>> steps) {
    // Counts the steps already run. It is checked after the click returns, so a dialog that closes
    // early or never opens shows up as steps left over.
    size_t next = 0;
    std::function<void()> step = [&] {
      XColorDlg* c = XColorDlg::GetRunning();
      // Unlike a polling script, this one does not queue itself again when no dialog is running,
      // so the chain simply ends.
      if (!c || next == steps.size()) return;
      c->UpdateWindowNow();
      steps[next++](*c);
      if (next < steps.size()) driver_->RunWhenIdle(step);
    };
    driver_->RunWhenIdle(step);
    // The click returns only after the colour dialog has closed. The queued steps refer to locals
    // of this function, and they stay valid for that reason.
    driver_->Click(RowChild(*dlg, "lv_type", 0, "lb_wnd"));
    EXPECT_EQ(next, steps.size());
  };
  auto hex = [](XColorDlg& c) { return kit::WToUtf8(c.FindChildByName("et_hex")->GetWindowText()); };

  // Cancel keeps the line as it was, whatever was picked.
  run({[&](XColorDlg& c) {
         // The dialog opens with the line's current colour already in the hex field.
         EXPECT_EQ(hex(c), XColorDlg::HexText(before));
         driver_->Click(c.FindChildByID(XColorDlg::kFirstSwatch + 17));
       },
       [&](XColorDlg& c) {
         EXPECT_EQ(c.GetColor(), swatch);
         driver_->Click(c.FindChildByID(2));
       }});
  EXPECT_EQ(pane->GetIndicatorSettings().styles[0].colorValue, before);

  // A palette colour, then a typed one (half-typed text keeps the last whole colour), then OK.
  run({[&](XColorDlg& c) { driver_->Click(c.FindChildByID(XColorDlg::kFirstSwatch + 17)); },
       [&](XColorDlg& c) {
         EXPECT_EQ(hex(c), XColorDlg::HexText(swatch));
         // "#33" is not a whole colour, so the dialog keeps the swatch it had; "#3366cc" then
         // replaces it.
         c.FindChildByName("et_hex")->SetWindowText(L"#33");
         EXPECT_EQ(c.GetColor(), swatch);
         c.FindChildByName("et_hex")->SetWindowText(L"#3366cc");
         driver_->Click(c.FindChildByName("bt_ok"));
       }});
  // With red in the low byte the stored number is 0xCC6633, while the attribute below spells the
  // same colour as "#3366cc".
  EXPECT_EQ(pane->GetIndicatorSettings().styles[0].colorValue, gfx::RGB(0x33, 0x66, 0xCC));
  EXPECT_EQ(RowChild(*dlg, "lv_type", 0, "lb_color")->GetAttribute("colorBkgnd"), "#3366ccFF");
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("MACD"), "") << "saved only by OK of the parameter dialog";
}

// The text must be exactly six hex digits after at most one hash; short forms, a seventh digit and
// a leading space are refused. Black is a valid result of 0, which is why a refusal is an empty
// optional and not a colour value.
TEST(ColourField, ReadsSixHexDigitsWithOrWithoutTheHash) {
  const struct {
    const wchar_t* text;
    std::optional<gfx::COLORREF> colour;
  } cases[] = {
      {L"#3366cc", gfx::RGB(0x33, 0x66, 0xCC)}, {L"FF0000", gfx::RGB(0xFF, 0, 0)}, {L"#000000", gfx::RGB(0, 0, 0)},
      {L"#36c", std::nullopt},  {L"#3366cc0", std::nullopt}, {L"#GG0000", std::nullopt},
      {L"", std::nullopt},      {L"#", std::nullopt},        {L" 3366cc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(XColorDlg::ParseHex(c.text), c.colour) << kit::WToUtf8(c.text);
  // Upper case is written although lower case is read, so text typed as "#3366cc" comes back as
  // "#3366CC".
  EXPECT_EQ(XColorDlg::HexText(gfx::RGB(0x33, 0x66, 0xCC)), "#3366CC");
}

TEST_F(IndParam, SavedSettingsAreReconciledWithTheFormula) {
  // Four saved values against three named slots, and a saved style list of one line.
  CUserDataMgr::GetInstance().SetUserValue(
      "MACD", R"({"name":"MACD","params":[{"name":"x","value":999},{"name":"y","value":0},{"name":"z","value":7},)"
              R"({"name":"w","value":5}],"styles":[{"name":"DIFF","color":"00ff00","width":1,"enable":true}]})");
  // The stored text is set before the chart opens, so it is there when the pane first loads its
  // settings.
  OpenMainChart("XAUUSD");
  auto dlg = OpenDialog(MacdPane());
  const IndicatorSettingsModel& opened = dlg->GetOpened();
  ASSERT_EQ(opened.params.size(), 3u) << "a value past the named slots is dropped, not renamed to nothing";
  // The saved name "x" gives way to the formula's own name for the slot: saved values are matched
  // by position, not by name.
  EXPECT_EQ(opened.params[0].name, "N_2_24");
  EXPECT_EQ(opened.params[0].value, 300) << "clamped to the maximum";
  // Clamping applies to saved values as well as typed ones: 999 becomes 300 and 0 becomes 1, while
  // 7 is in range and stays.
  EXPECT_EQ(opened.params[1].value, 1) << "clamped to the minimum";
  EXPECT_EQ(opened.params[2].value, 7);
  // Styles follow another rule than parameters: the list is not filled up to MACD's three lines.
  ASSERT_EQ(opened.styles.size(), 1u) << "saved styles stay as they were";
  EXPECT_EQ(opened.styles[0].colorValue, 0x00FF00u);
}

TEST_F(IndParam, OkWithoutTheIndicatorKeepsTheStoredSettings) {
  CUserDataMgr::GetInstance().SetUserValue("NOPE", R"({"name":"NOPE","params":[{"name":"N","value":3}]})");
  OpenMainChart("XAUUSD");
  chart::CChartEx* pane = MacdPane();
  pane->SetIndicator(L"NOPE");
  auto dlg = OpenDialog(pane);
  // Without a formula there are no slots to match the saved value against, so the working copy
  // holds no parameters. Saving that copy would wipe the user's value.
  EXPECT_TRUE(dlg->GetWorking().params.empty());
  dlg->OnOk();
  // The whole text is compared, so even a rewrite with the same meaning would fail.
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("NOPE"), R"({"name":"NOPE","params":[{"name":"N","value":3}]})");
  EXPECT_EQ(relay_->Count("/api/user/value/add"), 0);
}

TEST_F(IndParam, TheDescriptionPageIsTheOneInstalledBesideTheProgramInItsLanguage) {
  SChartWnd* wnd = OpenMainChart("XAUUSD");
  const std::string folder = win::GetModuleDir() + "/html/IndDesc/";
  // The HTTP client is a singleton, so its language outlives this test and is put back at the end.
  const std::string before = XHttpClient::GetInstance().GetLanguage();
  const struct {
    int pane;
    const char* page;
    const char* language;
  } cases[] = {{0, "SMA", "en-US"}, {1, "MACD", "de-DE"}, {1, "MACD", "zh-TW"}, {0, "SMA", "vi-VN"}};
  // The language is set before the dialog is opened, and a new dialog is made for each case so
  // that no page address carries over.
  for (const auto& c : cases) {
    XHttpClient::GetInstance().SetLanguage(c.language);
    auto dlg = OpenDialog(wnd->GetBlock()->GetPanes()[static_cast<size_t>(c.pane)]);
    driver_->Click(dlg->FindChildByName("v_params_3"));
    auto* web = dlg->FindChildByName2<kit::SMBWebView>("web_rule");
    ASSERT_TRUE(web);
    const std::string url = kit::WToUtf8(web->GetUrl());
    const std::string wanted = "file://" + folder + "index.html?html=" + c.page + "&language=" + c.language;
    // Looking for the text from position 0 only makes this a prefix test, which leaves room for
    // what follows the language.
    EXPECT_EQ(url.rfind(wanted, 0), 0u) << url << " (the web control adds the theme)";
  }
  XHttpClient::GetInstance().SetLanguage(before);
}

// The page shows lang/<code>.js of the program's language over lang/en-US.js: every language the
// theme has a table for describes every indicator the English file does, with every field.
TEST(IndDescriptions, EveryLanguageDescribesEveryIndicator) {
  // The files are scripts, so the JSON is cut out of the call: from the first brace after
  // "IndDesc.add(" to the last brace in the file. A missing file or marker leaves a position at
  // npos and gives false.
  auto readJson = [](const std::string& path, Json::Value& out) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string s = text.str();
    const size_t from = s.find('{', s.find("IndDesc.add(")), to = s.rfind('}');
    if (!file || from == std::string::npos || to == std::string::npos) return false;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(s.data() + from, s.data() + to + 1, &out, &errors);
  };
  const std::string folder = std::string(DRAVIK_SOURCE_DIR) + "/html/IndDesc/lang/";
  Json::Value english;
  ASSERT_TRUE(readJson(folder + "en-US.js", english));
  // This list is kept by hand and has to grow with the indicators offered on a pane.
  for (const char* name : {"SMA", "EMA", "BOLL", "SAR", "BBI", "ENE", "MACD", "KDJ", "RSI", "ATR", "CCI", "BIAS", "WR"})
    EXPECT_TRUE(english.isMember(name)) << name << " is offered on a pane but not described";

  std::ifstream index(std::string(DRAVIK_SOURCE_DIR) + "/theme/default/uires.idx");
  std::stringstream indexText;
  indexText << index.rdbuf();
  const std::string idx = indexText.str();
  static const std::regex table(R"re(name="([a-z]{2}-[A-Z]{2})" path="lang/)re");
  int languages = 0;
  // The languages come from the theme's index, so adding a table there requires a description file
  // without any change to this loop.
  for (auto it = std::sregex_iterator(idx.begin(), idx.end(), table); it != std::sregex_iterator(); ++it) {
    const std::string code = (*it)[1];
    SCOPED_TRACE(code);
    ++languages;
    Json::Value own;
    ASSERT_TRUE(readJson(folder + code + ".js", own)) << "no readable description file";
    for (const std::string& name : english.getMemberNames())
      for (const std::string& field : english[name].getMemberNames()) {
        // The lookup on a non-const Json::Value yields a null for a missing name or field. A null
        // is neither string nor array, so the check below fails for it.
        const Json::Value& v = own[name][field];
        // A string must not be empty, and an array must have as many items as the English one; the
        // wording itself is not compared.
        EXPECT_TRUE(v.isString() ? !v.asString().empty() : v.isArray() && v.size() == english[name][field].size())
            << name << "." << field;
      }
  }
  // Guards the loop itself: if the pattern stopped matching, no language would be checked and the
  // test would otherwise pass. A new language changes this number.
  EXPECT_EQ(languages, 9);
}

TEST_F(IndParam, TheChartMenuOpensItForThePaneUnderTheMouse) {
  SChartWnd* wnd = OpenMainChart("XAUUSD");
  chart::CBlockKLine* block = wnd->GetBlock();
  kit::SMenu menu;
  const gfx::CRect r = block->GetPanes()[1]->GetAxisRect();
  // The point lies inside the second pane. The command sent later carries no position, so the pane
  // has to be settled here, when the menu is built.
  ASSERT_TRUE(block->BuildChartMenu(menu, gfx::CPoint(r.left + 100, r.top + 20)));
  std::string opened;
  std::function<void()> close = [&] {
    XIndParamDlg* dlg = XIndParamDlg::GetRunning();
    if (!dlg) return driver_->RunWhenIdle(close);
    opened = dlg->GetOpened().name;
    driver_->Click(dlg->FindChildByID(2));
  };
  // Queued before the command because the command runs the dialog's modal loop and returns only
  // once it is closed.
  driver_->RunWhenIdle(close);
  block->OnChartMenuCommand(21);
  EXPECT_EQ(opened, "MACD");
}

}  // namespace
