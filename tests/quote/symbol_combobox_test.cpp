// The symbol box and the adapter-fed drop-down: the three-pass order, favourites for an empty
// field, the trade-symbol source, keys, closing rules and one box at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuoteWindowEnv.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Window.h"
#include "quote/CGoodsZXGManager.h"
#include "quote/QuoteShell.h"
#include "quote/XAutoCompleteDropDown.h"
#include "quote/XSymbolComboBox.h"

namespace {

using quotetest::AddGoods;

// Fixture for the symbol box and the drop-down. Each case gets a fresh kit, six instruments and a
// default shell, opens a box through OpenBox, drives it with driver_ and reads the outcome from
// Listed, chosen_ or the open instance. favorites_ is built from pointers to catalog_, http_ and
// users_, so those members must stay declared before it.
class SymbolCombo : public ::testing::Test {
 protected:
  void SetUp() override {
    quotetest::FreshKit();
    // A search for "eur" splits these rows three ways: EUR equals it, EURUSD and EURJPY begin with
    // it, GBPEUR contains it. The oil contract is the one whose name, USOIL, differs from its
    // trade code, XTIUSD.
    const quotetest::Product products[] = {
        {100001, "EURUSD", "EURUSD", "Euro / US Dollar", "1.08550", "1.08560", "1.08543"},
        {100002, "GBPEUR", "GBPEUR", "Pound / Euro", "1.16", "1.17", "1.15"},
        {100003, "EURJPY", "EURJPY", "Euro / Yen", "160.1", "160.2", "160.0"},
        {100004, "EUR", "EUR", "Euro index", "98.1", "98.2", "98.0"},
        {200001, "XAUUSD", "XAUUSD", "Gold", "2300.1", "2300.5", "2290.0"},
        {500001, "USOIL", "XTIUSD", "WTI crude oil", "78.1", "78.2", "77.0"},
    };
    for (const auto& p : products) AddGoods(catalog_, p);
    owner_ = win::CreateWindowEx(0, "", "owner", win::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    QuoteShell::Get() = QuoteShell();
  }
  void TearDown() override {
    // A case that stopped early may leave a window open. It must go before catalog_ and
    // favorites_, which it was given by pointer, and an open box would make the next case's Open
    // answer nullptr.
    if (XSymbolComboBox* box = XSymbolComboBox::GetOpenInstance()) box->DestroyWindow();
    if (XAutoCompleteDropDown* drop = XAutoCompleteDropDown::GetOpenInstance()) drop->DestroyWindow();
    win::DestroyWindow(owner_);
    QuoteShell::Get() = QuoteShell();
  }
  // The box gets the fixture's catalogue, favourites and callback whatever the caller put there,
  // so a case sets only the parameters it varies.
  XSymbolComboBox* OpenBox(SymbolComboParams p) {
    p.catalog = &catalog_;
    p.favorites = &favorites_;
    p.onSelect = [this](IGoods* g) { chosen_.push_back(g->GetName()); };
    XSymbolComboBox* box = XSymbolComboBox::Open(p, owner_, 100, 100);
    driver_.PumpUntilIdle();
    return box;
  }
  std::vector<std::string> Listed(XSymbolComboBox* box) {
    std::vector<std::string> out;
    for (IGoods* g : box->GetResults()) out.push_back(g->GetName());
    return out;
  }

  kit::TestDriver driver_;
  CGoodsManagerNew catalog_;
  CUserDataMgr users_;
  XHttpClient http_{&users_};
  CGoodsZXGManager favorites_{&catalog_, &http_, &users_};
  win::HWND owner_ = nullptr;
  std::vector<std::string> chosen_;
};

TEST_F(SymbolCombo, TypingListsExactThenPrefixThenContained) {
  XSymbolComboBox* box = OpenBox({});
  ASSERT_NE(box, nullptr);
  // Lower-case input finds upper-case names. GBPEUR comes last although it stands before EURJPY
  // and EUR in the catalogue, so the kind of match outranks catalogue order.
  driver_.Type(box->FindChildByName("et_search_code"), L"eur");
  driver_.PumpUntilIdle();
  EXPECT_EQ(Listed(box), (std::vector<std::string>{"EUR", "EURUSD", "EURJPY", "GBPEUR"}));
  EXPECT_FALSE(box->FindChildByName("lb_fav")->IsVisible());
  EXPECT_EQ(box->FindChildByName2<kit::SListViewBase>("mclv_symbol")->GetSel(), 0);

  // These letters go to the box, not the field, and are appended: the field now holds "eurzz",
  // which matches nothing.
  driver_.TypeChars(*box, L"zz");
  driver_.PumpUntilIdle();
  EXPECT_TRUE(Listed(box).empty());
  EXPECT_TRUE(box->FindChildByName("lb_no_symbol_tips")->IsVisible());
  driver_.Key(*box, win::VK_RETURN);
  driver_.PumpUntilIdle();
  EXPECT_TRUE(chosen_.empty()) << "Enter on no match chooses nothing";
  EXPECT_EQ(XSymbolComboBox::GetOpenInstance(), nullptr) << "and closes the box";
}

TEST_F(SymbolCombo, EmptyFieldShowsTheFavourites) {
  // Each addition goes to the front, so the later EURUSD is listed first.
  favorites_.AddFavorite("XAUUSD");
  favorites_.AddFavorite("EURUSD");
  XSymbolComboBox* box = OpenBox({});
  EXPECT_EQ(Listed(box), (std::vector<std::string>{"EURUSD", "XAUUSD"}));
  EXPECT_TRUE(box->FindChildByName("lb_fav")->IsVisible());
  // Three presses are more than two rows need, so the last one has nowhere to go.
  driver_.Key(*box, win::VK_DOWN);
  driver_.Key(*box, win::VK_DOWN);
  driver_.Key(*box, win::VK_DOWN);
  driver_.Key(*box, win::VK_RETURN);
  driver_.PumpUntilIdle();
  EXPECT_EQ(chosen_, (std::vector<std::string>{"XAUUSD"})) << "Down stops at the last row";
}

TEST_F(SymbolCombo, TradeSymbolSourceKeepsTheLastMatchesWhenEmptied) {
  // The order differs from the catalogue's, XTIUSD is found as USOIL, and NOPE belongs to no
  // product.
  QuoteShell::Get().tradeSymbols = {"XAUUSD", "XTIUSD", "NOPE", "EURUSD"};
  SymbolComboParams params;
  params.sourceMode = 1;
  XSymbolComboBox* box = OpenBox(params);
  const win::HWND opened = box->GetHwnd();
  EXPECT_EQ(Listed(box), (std::vector<std::string>{"XAUUSD", "USOIL", "EURUSD"}))
      << "the list's order; codes without an instrument skipped";
  kit::SWindow* edit = box->FindChildByName("et_search_code");
  // USOIL drops out although its trade code XTIUSD contains "usd", so that code is not what the
  // text is matched against.
  driver_.Type(edit, L"usd");
  driver_.PumpUntilIdle();
  EXPECT_EQ(Listed(box), (std::vector<std::string>{"XAUUSD", "EURUSD"}));
  edit->SetWindowText(std::wstring_view());
  driver_.PumpUntilIdle();
  EXPECT_EQ(Listed(box), (std::vector<std::string>{"XAUUSD", "EURUSD"})) << "an emptied field keeps the matches";
  XSymbolComboBox* still = XSymbolComboBox::GetOpenInstance();
  EXPECT_TRUE(still && still->GetHwnd() == opened);
}

TEST_F(SymbolCombo, MainSearchClosesWhenEmptiedAndOnlyOneBoxOpens) {
  SymbolComboParams params;
  params.layout = "LAYOUT:XML_X_MAIN_SEARCH_WND";
  // No name contains "gold"; only the description of XAUUSD does, so descriptions are searched
  // too.
  params.initialText = u"gold";
  params.searchWindow = true;
  XSymbolComboBox* box = OpenBox(params);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Listed(box), (std::vector<std::string>{"XAUUSD"})) << "the initial text runs the search";
  EXPECT_EQ(XSymbolComboBox::Open({}, owner_, 0, 0), nullptr) << "a second box does not open";
  // The box may be destroyed by the pump that follows, so the outcome is read through
  // GetOpenInstance and not through the old pointer.
  box->FindChildByName("et_search_code")->SetWindowText(std::wstring_view());
  driver_.PumpUntilIdle();
  EXPECT_EQ(XSymbolComboBox::GetOpenInstance(), nullptr) << "deleting the last character closes the main search";
}

TEST_F(SymbolCombo, LettersTypedAfterTheOpeningOneFollowIt) {
  // Typing on the chart opens the box with the first letter; the rest arrive in the box.
  SymbolComboParams params;
  params.layout = "LAYOUT:XML_X_MAIN_SEARCH_WND";
  params.initialText = u"x";
  params.searchWindow = true;
  XSymbolComboBox* box = OpenBox(params);
  ASSERT_NE(box, nullptr);
  // The typed letters must go after the "x". Had they replaced it, the field would read "au",
  // which is still contained in XAUUSD, so only the check of the field's text would notice.
  driver_.TypeChars(*box, L"au");
  driver_.PumpUntilIdle();
  EXPECT_EQ(box->FindChildByName("et_search_code")->GetWindowText(), L"xau");
  EXPECT_EQ(Listed(box), (std::vector<std::string>{"XAUUSD"}));
}

TEST_F(SymbolCombo, EscapeAndLosingTheFocusClose) {
  OpenBox({});
  driver_.Key(*XSymbolComboBox::GetOpenInstance(), win::VK_ESCAPE);
  driver_.PumpUntilIdle();
  EXPECT_EQ(XSymbolComboBox::GetOpenInstance(), nullptr);
  // A second box can open here only because Escape has cleared the open instance.
  OpenBox({});
  win::SetFocus(owner_);
  driver_.PumpUntilIdle();
  EXPECT_EQ(XSymbolComboBox::GetOpenInstance(), nullptr);
}

// A small adapter over three dialling codes. It logs the filter texts and chosen rows it is
// handed, so the case can check what the drop-down asks of it.
class Codes : public XAutoCompleteAdapterBase {
 public:
  int getCount() override { return static_cast<int>(rows.size()); }
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    kit::InitPanel(panel, xmlTemplate);
    panel->FindChildByName("lb_code")->SetWindowText(std::wstring_view(rows[static_cast<std::size_t>(position)]));
  }
  std::string GetColumnName(int column) const override { return column == 0 ? "lb_code" : "lb_area"; }
  // Rebuilds rows from the full set on each call, keeping the codes that contain the text: "4"
  // leaves +44 and +49, "47" leaves none, and an empty text keeps all three.
  void Filter(const std::wstring& text) override {
    filters.push_back(text);
    rows.clear();
    for (const wchar_t* code : {L"+44", L"+49", L"+86"}) {
      if (std::wstring(code).find(text) != std::wstring::npos) rows.push_back(code);
    }
  }
  void OnItemChosen(int row) override { chosenRows.push_back(row); }
  // The last of three rows, so a drop-down that ignored the adapter and took row 0 would be
  // noticed.
  int GetInitialIndex() override { return 2; }
  std::vector<std::wstring> rows, filters;
  std::vector<int> chosenRows;
};

TEST_F(SymbolCombo, DropDownFiltersThroughItsAdapter) {
  Codes codes;
  XAutoCompleteDropDown* drop = XAutoCompleteDropDown::Open("LAYOUT:XML_AREACODE_DROPWND", &codes, owner_, 10, 10);
  ASSERT_NE(drop, nullptr);
  const win::HWND opened = drop->GetHwnd();
  driver_.PumpUntilIdle();
  ASSERT_FALSE(codes.filters.empty());
  EXPECT_EQ(codes.filters.front(), L"") << "filtered with an empty text before it opens";
  auto* list = drop->FindChildByName2<kit::SListViewBase>("mclv_code");
  EXPECT_EQ(list->GetSel(), 2) << "the adapter's initial row";
  driver_.Type(drop->FindChildByName("et_search_code"), L"4");
  driver_.PumpUntilIdle();
  EXPECT_EQ(codes.rows, (std::vector<std::wstring>{L"+44", L"+49"}));
  // The initial row counts only at opening: two rows are left, so row 2 no longer exists.
  EXPECT_EQ(list->GetSel(), 0);
  driver_.TypeChars(*drop, L"7");
  driver_.PumpUntilIdle();
  EXPECT_TRUE(drop->FindChildByName("lb_no_symbol_tips")->IsVisible());
  XAutoCompleteDropDown* still = XAutoCompleteDropDown::GetOpenInstance();
  EXPECT_TRUE(still && still->GetHwnd() == opened) << "an empty list keeps it open";
  // Only +86 contains "+8". It is row 0 of the filtered list though it was row 2 at opening, so
  // the adapter is told the row as currently listed.
  drop->FindChildByName("et_search_code")->SetWindowText(std::wstring_view(L"+8"));
  driver_.Click(drop->FindChildByName("bt_search"));
  driver_.PumpUntilIdle();
  EXPECT_EQ(codes.chosenRows, (std::vector<int>{0}));
  EXPECT_EQ(XAutoCompleteDropDown::GetOpenInstance(), nullptr);
}

}  // namespace
