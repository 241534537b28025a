/*
 * Builds the mailbox tabs from one base that fetches, merges and pages a list, and from small
 * classes that supply layout, path and row texts. Items are kept by id in items_, and order_ lists
 * those ids by row; both must agree before RowsChanged tells the list. The base calls the derived
 * tab at fixed points: OnListBound once the list is found, BeforeRowsChanged ahead of each redraw,
 * ClearMeasures on a reload and OnItemsShown after a reply. A reload replaces weak_, which drops
 * the reply still on its way.
 */
#include "message/XMailBoxTabs.h"

#include <algorithm>
#include <charconv>

#include "base/AppMessages.h"
#include "base/TimeUtil.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/IRenderTarget.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/controls/Adapter.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SRealWnd.h"
#include "ctrls/PopupUi.h"
#include "web/SMBWebView.h"
#include "web/XWebView.h"

using popup_ui::SetText;
using popup_ui::Text;
using popup_ui::W;

namespace {

constexpr int kMailPageSize = 20;

// A non-negative whole number, as ids and times are sent; false for anything else.
bool ReadUInt64(const Json::Value& v, uint64_t* out) {
  if (v.isUInt64()) {
    *out = v.asUInt64();
    return true;
  }
  return false;
}

std::wstring TimeText(const Json::Value& item) {
  // Starts at 0 because ReadUInt64 leaves it alone when it fails, so an item without a readable
  // time gets the text for time 0.
  uint64_t t = 0;
  ReadUInt64(item.get("createTime", Json::Value()), &t);
  return W(FormatShortDateTime(static_cast<int64_t>(t)));
}

}  // namespace

// The list's rows, filled by the tab; the tab lets go of it when it goes.
class XMailBoxTab::RowAdapter : public kit::SMcAdapterBase {
 public:
  explicit RowAdapter(XMailBoxTab* owner) : owner_(owner) {}
  // The list shares this adapter, so it may still be asked for rows after the tab has gone; it
  // then reports none.
  void Detach() { owner_ = nullptr; }
  void Changed() { notifyDataSetChanged(); }
  // Counts items_ while the rows are looked up through order_, which is why the two must be of
  // equal length whenever the list is told of a change.
  int getCount() override { return owner_ ? static_cast<int>(owner_->items_.size()) : 0; }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override {
    if (item->GetChildrenCount() == 0) kit::InitPanel(item, xmlTemplate);
    if (!owner_) return;
    if (const Json::Value* v = owner_->ItemAt(position)) owner_->FillRow(*v, item);
  }
  std::string GetColumnName(int) const override { return "wnd_content"; }

 private:
  XMailBoxTab* owner_;
};

// No request is made here. The hooks that OnInitDialog and Refresh call reach the derived tab only
// after construction has ended.
XMailBoxTab::XMailBoxTab(std::string layout, std::string listName, std::string path)
    : XWndEx(std::move(layout)), listName_(std::move(listName)), path_(std::move(path)) {
  rows_ = std::make_shared<RowAdapter>(this);
  weak_ = std::make_shared<nbase::WeakFlag>();
}

XMailBoxTab::~XMailBoxTab() { rows_->Detach(); }

// The pointer leads into items_ and must not be kept across a Refresh or a language change. A row
// of -1, no selection, gives null.
const Json::Value* XMailBoxTab::ItemAt(int row) const {
  if (row < 0 || row >= static_cast<int>(order_.size())) return nullptr;
  auto it = items_.find(order_[static_cast<size_t>(row)]);
  return it == items_.end() ? nullptr : &it->second;
}

bool XMailBoxTab::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    result = 0;
    return true;
  }
  if (msg == WM_LOGIN_CHANGED) {
    Refresh();
    result = 0;
    return true;
  }
  return XWndEx::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XMailBoxTab::OnInitDialog() {
  list_ = FindChildByName2<kit::SListViewBase>(listName_);
  if (list_) {
    list_->SetAdapter(rows_);
    OnEvent(kit::EVT_SCROLL, listName_, [this](kit::EventArgs* e) {
      if (static_cast<kit::EventScroll*>(e)->vertical) OnListScroll();
      return false;
    });
  }
  // Called even when the list was not found, so a derived tab has to check List() itself. It comes
  // before Refresh so that handlers and row heights are in place when the first rows arrive.
  OnListBound();
  if (kit::SWindow* status = FindChildByName("tb_status_tips")) status->SetAttribute("skin", "");
  Refresh();
  RowsChanged();
}

void XMailBoxTab::Refresh() {
  items_.clear();
  // With no selection left, the mail and announcement tabs pick their first item again when the
  // new page comes.
  if (list_) list_->SetSel(-1, false);
  ClearMeasures();
  page_ = 1;
  atEnd_ = false;
  // The reply of a page still on its way is dropped, and with it the wait for it.
  weak_ = std::make_shared<nbase::WeakFlag>();
  inFlight_ = false;
  RowsChanged();
  RequestPage(1, kMailPageSize);
}

// Sends one page at a time. False means that nothing was sent, and OnLoadMore then leaves page_ as
// it is; without that, repeated scroll events during one wait would skip pages.
bool XMailBoxTab::RequestPage(int page, int pageSize) {
  if (inFlight_) return false;
  Json::Value params(Json::objectValue);
  params["page"] = page;
  params["pageSize"] = pageSize;
  inFlight_ = true;
  ShowStatus(page <= 1 ? kLoading : kLoadMore);
  XHttpClient::GetInstance().PostAsync(path_, params, weak_,
                                       [this, page](const XResponse& reply) { OnPageReply(page, reply); }, false);
  return true;
}

void XMailBoxTab::OnPageReply(int page, const XResponse& reply) {
  inFlight_ = false;
  HideStatus();
  // A failed reply becomes null and adds no items, but the status and the rows are still brought
  // up to date below.
  const Json::Value data = reply.IsSuccess() ? reply.GetData() : Json::Value();
  if (!reply.IsSuccess() && page > 1 && page == page_) {
    // The next scroll asks for the failed page again instead of the one after it.
    page_ = page - 1;
  }
  // Only an empty later page marks the end. A page with 5 of 20 items does not, so one more
  // request follows it.
  if (reply.IsSuccess() && page > 1 && (!data.isArray() || data.empty())) atEnd_ = true;
  if (data.isArray())
    for (const Json::Value& item : data) {
      uint64_t id = 0;
      if (!item.isObject() || !ReadUInt64(item.get("id", Json::Value()), &id)) continue;
      // Stored by id, so an item that comes again on a later page replaces the earlier copy
      // instead of appearing twice.
      items_[id] = item;
    }
  // Rebuilt whole, because a new item may fall between two old ones.
  order_.clear();
  for (const auto& [id, item] : items_) order_.push_back(id);
  if (items_.empty()) ShowStatus(kNoData);
  // The list has to know the rows before OnItemsShown, which may select row 0.
  RowsChanged();
  OnItemsShown(!items_.empty());
}

void XMailBoxTab::RowsChanged() {
  if (items_.empty()) order_.clear();
  // Runs before the list is told, so that a tab with its own row heights has them ready for the
  // new count.
  BeforeRowsChanged();
  rows_->Changed();
}

void XMailBoxTab::OnListScroll() {
  if (!list_) return;
  // The range's max is inclusive, hence the + 1: with max 999 and a page of 200, position 800 is
  // the end and 799 is not.
  const kit::ScrollInfo& info = list_->GetScrollInfo(true);
  if (info.Needed() && info.pos + info.page >= info.max + 1) OnLoadMore();
}

void XMailBoxTab::OnLoadMore() {
  if (items_.empty() || atEnd_) return;
  if (RequestPage(page_ + 1, kMailPageSize)) ++page_;
}

void XMailBoxTab::OnLanguageChanged() {
  XWndEx::OnLanguageChanged();
  order_.clear();
  items_.clear();
  ClearMeasures();
  if (list_) list_->SetSel(-1, false);
  RowsChanged();
  page_ = 1;
  atEnd_ = false;
  // As a refresh: the reply in flight was asked in the old language.
  weak_ = std::make_shared<nbase::WeakFlag>();
  inFlight_ = false;
  RequestPage(1, kMailPageSize);
}

// Turns "profitLoss" into a signed dollar text: -12.5 gives "-$12.5" and 8 gives "+$8". A missing
// key counts as 0 and shows nothing, while null, an empty text or a value of another type shows
// "---".
std::wstring MailProfitText(const Json::Value& item) {
  std::string text = "0";
  if (item.isObject() && item.isMember("profitLoss")) {
    const Json::Value& v = item["profitLoss"];
    if (v.isString()) {
      text = v.asString();
    } else if (v.isNull()) {
      text.clear();
    } else if (v.isIntegral()) {
      // Whole numbers too large for the signed type go through the unsigned one.
      text = v.isInt64() ? std::to_string(v.asInt64()) : std::to_string(v.asUInt64());
    } else if (v.isDouble()) {
      char buf[32];
      // Gives the shortest text that reads back as the same number, so 0.1 stays "0.1" where
      // std::to_string would write "0.100000". The buffer has room for the longest such text.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.asDouble());
      text = ec == std::errc() ? std::string(buf, end) : std::string();
    } else {
      text.clear();
    }
  }
  if (text.empty()) return L"---";
  if (text == "0") return L"";
  if (text[0] == '-') return L"-$" + W(text.substr(1));
  return L"+$" + W(text);
}

namespace {

// ---- the members ----------------------------------------------------------------------------

// Mail and announcements: the selected item's page beside the list.
class XMailBoxDetailTab : public XMailBoxTab {
 public:
  // The page is drawn in the theme its address names: kept, it stayed in the old theme while the
  // list beside it took the new one. The trader's item stays.
  void OnThemeChanged() override {
    XMailBoxTab::OnThemeChanged();
    // Without a selection the row is -1, and ShowDetail finds no item and leaves the page alone.
    if (List()) ShowDetail(List()->GetSel());
  }

 protected:
  XMailBoxDetailTab(std::string layout, std::string list, std::string path, const char* linkKey)
      : XMailBoxTab(std::move(layout), std::move(list), std::move(path)), linkKey_(linkKey) {}

  void OnListBound() override {
    if (!List()) return;
    // The page follows the selection and not the click, so a choice made by the code is shown as
    // well.
    OnEvent(kit::EVT_LV_SELCHANGED, List()->GetName(), [this](kit::EventArgs* e) {
      ShowDetail(static_cast<kit::EventLVSelChanged*>(e)->newSel);
      return false;
    });
  }
  void FillRow(const Json::Value& item, kit::SWindow* row) override {
    SetText(row, "lb_content", W(Text(item, "title")));
    SetText(row, "lb_time", TimeText(item));
  }
  void OnItemsShown(bool any) override {
    popup_ui::Show(GetRoot(), "wnd_main", any);
    // The newest item opens by itself; a later page leaves the trader's choice alone.
    if (any && List() && List()->GetSel() < 0) List()->SetSel(0, true);
  }

 private:
  void ShowDetail(int row) {
    const Json::Value* item = ItemAt(row);
    if (!item) return;
    SetText(GetRoot(), "lb_title", W(Text(*item, "title")));
    auto* real = FindChildByName2<kit::SRealWnd>("xWebView");
    auto* pane = real ? static_cast<XWebView*>(real->GetData()) : nullptr;
    if (kit::SMBWebView* web = pane ? pane->GetWebView() : nullptr) web->LoadUrl(W(Text(*item, linkKey_)));
  }
  // Only the pointer is kept, so it must name text that outlives the tab, as the literals passed
  // by the two classes below do.
  const char* linkKey_;
};

class XMailBox_MailWnd final : public XMailBoxDetailTab {
 public:
  XMailBox_MailWnd() : XMailBoxDetailTab("LAYOUT:XML_XMAIL_MAIL_WND", "lv_mail", "/api/mc/select/mail", "url") {}
};

class XMailBox_NoticeWnd final : public XMailBoxDetailTab {
 public:
  // Unlike mail, an announcement carries its page address under "link".
  XMailBox_NoticeWnd() : XMailBoxDetailTab("LAYOUT:XML_XMAIL_NOTICE_WND", "lv_msg", "/api/mc/select/gg", "link") {}
};

class XMailBox_MsgWnd final : public XMailBoxTab {
 public:
  XMailBox_MsgWnd() : XMailBoxTab("LAYOUT:XML_XMAIL_MSG_WND", "lv_msg", "/api/mc/select/sysnews") {}

 protected:
  void OnListBound() override {
    if (!List()) return;
    OnEvent(kit::EVT_LV_ITEMCLICK, List()->GetName(), [this](kit::EventArgs* e) {
      OnItemClick(static_cast<kit::EventLVItem*>(e)->iItem);
      return false;
    });
  }
  void FillRow(const Json::Value& item, kit::SWindow* row) override {
    SetText(row, "lb_content", W(Text(item, "content")));
    SetText(row, "lb_time", TimeText(item));
    for (const auto& [name, key] : {std::pair{"lb_remark", "cashOutOrderNum"}, std::pair{"lb_money", "cashOutAmount"}}) {
      const std::string text = Text(item, key);
      SetText(row, name, W(text));
      // Set in both directions, because a panel used again may have had the label hidden by an
      // earlier item.
      popup_ui::Show(row, name, !text.empty());
    }
    if (kit::SWindow* content = row->FindChildByName("wnd_content"))
      content->SetAttribute("cursor", Opens(item) ? "hand" : "arrow");
  }

 private:
  // Only a JSON number counts: a type sent as text names nothing to open.
  static int TypeOf(const Json::Value& item) {
    // get returns a value, and binding it to a const reference keeps it alive to the end of the
    // function.
    const Json::Value& t = item.get("type", Json::Value());
    // -1 stands for "no type" and matches none of the types that open something.
    return t.isNumeric() ? t.asInt() : -1;
  }
  static bool Opens(const Json::Value& item) { return TypeOf(item) == 5 || TypeOf(item) == 9; }
  void OnItemClick(int row) {
    const Json::Value* item = ItemAt(row);
    if (!item || !Opens(*item) || !popup_ui::HasMain()) return;
    auto* param = new AppCommandParam;
    // Opens has let only 5 and 9 through, so the second choice here means 9.
    param->link = TypeOf(*item) == 5 ? "mywallet" : "optionTrade";
    // A posted message takes param along to the main window; when posting fails nobody else holds
    // it, so it is deleted here.
    if (!popup_ui::PostToMain(WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(param), reinterpret_cast<win::LPARAM>(m_hWnd)))
      delete param;
  }
};

class XMailBox_TradeWnd final : public XMailBoxTab {
 public:
  XMailBox_TradeWnd() : XMailBoxTab("LAYOUT:XML_XMAIL_TRADE_WND", "lv_trade", "/api/mc/select/trade") {}

 protected:
  void FillRow(const Json::Value& item, kit::SWindow* row) override {
    SetText(row, "lb_code", W(Text(item, "productName")));
    SetText(row, "lb_prof", MailProfitText(item));
    SetText(row, "lb_content", W(Text(item, "content")));
    SetText(row, "lb_time", TimeText(item));
  }
};

// Rows as tall as the window says, not as the panels measure.
class GivenHeights : public kit::SListViewItemLocatorFlex {
 public:
  GivenHeights(int def, int divider, std::function<int(int)> height)
      : SListViewItemLocatorFlex(def, divider), height_(std::move(height)) {}
  bool IsFixHeight() const override { return true; }
  // Asks for every height again on each call, even for an unchanged count, so the function given
  // should be quick for rows it has already measured.
  void SetCount(int count) override {
    SListViewItemLocatorFlex::SetCount(count);
    for (int i = 0; i < count; ++i) SetItemHeight(i, height_(i));
  }

 private:
  std::function<int(int)> height_;
};

class XMailBox_MarketWnd final : public XMailBoxTab {
 public:
  XMailBox_MarketWnd() : XMailBoxTab("LAYOUT:XML_XMAIL_MARKET_WND", "lv_market", "/api/mc/select/quo") {}

  // 88 px, or the text's wrapped height + 32 at 540 px when that is more; measured once per id
  // until the next reload.
  int MeasureItemHeight(int row) {
    const Json::Value* item = ItemAt(row);
    // The minimum returned here is not stored, so a row that cannot be measured now is tried again
    // later.
    if (!item || !measure_) return kMinRow;
    // Kept by id and not by row, since rows move when items are added. The index is in range
    // because ItemAt has just found the item.
    const uint64_t id = Rows()[static_cast<size_t>(row)];
    if (auto it = heights_.find(id); it != heights_.end()) return it->second;
    const kit::CSize size = measure_->MeasureTextWrapped(W(Text(*item, "content")), kMeasureWidth, font_);
    // Text 40 px high gives 72 and is raised to 88; text 70 px high gives 102. The minimum stops
    // applying above 56 px.
    const int height = std::max(kMinRow, size.cy + 32);
    heights_[id] = height;
    return height;
  }

 protected:
  void OnListBound() override {
    // This target serves only to measure text. If none can be made, measure_ stays null and rows
    // keep the minimum height.
    if (kit::IRenderFactory* factory = kit::SApplication::Get().GetRenderFactory())
      measure_ = factory->CreateRenderTarget(kit::CSize(kMeasureWidth, 1000));
    font_ = kit::SApplication::Get().GetFont("size:16");
    if (auto* list = dynamic_cast<kit::SListView*>(List()))
      list->SetItemLocator(std::make_shared<GivenHeights>(kMinRow, 8, [this](int row) { return MeasureItemHeight(row); }));
  }
  void FillRow(const Json::Value& item, kit::SWindow* row) override {
    SetText(row, "lb_content", W(Text(item, "content")));
    SetText(row, "lb_time", TimeText(item));
  }
  void BeforeRowsChanged() override {
    // The locator takes the heights again when the list learns the new count.
    if (auto* list = dynamic_cast<kit::SListView*>(List()))
      if (kit::IListViewItemLocator* rows = list->GetItemLocator()) rows->SetCount(static_cast<int>(Rows().size()));
  }
  // The base calls this on a refresh and on a language change, where the same id may come back
  // with a text that wraps differently.
  void ClearMeasures() override { heights_.clear(); }

 private:
  static constexpr int kMinRow = 88;
  static constexpr int kMeasureWidth = 540;
  std::unique_ptr<kit::IRenderTarget> measure_;
  kit::FontDesc font_;
  std::map<uint64_t, int> heights_;
};

struct TabKind {
  const char* wndClass;
  XMailBoxTab* (*make)();
};
// The one list of tab classes: CreateMailBoxTab searches it and MailBoxTabClasses returns its
// names in this order, so a new tab needs just a row here.
const TabKind kTabKinds[] = {
    {"Mail_MarketWnd", []() -> XMailBoxTab* { return new XMailBox_MarketWnd; }},
    {"Mail_TradeWnd", []() -> XMailBoxTab* { return new XMailBox_TradeWnd; }},
    {"Mail_NoticeWnd", []() -> XMailBoxTab* { return new XMailBox_NoticeWnd; }},
    {"Mail_MailWnd", []() -> XMailBoxTab* { return new XMailBox_MailWnd; }},
    {"Mail_MsgWnd", []() -> XMailBoxTab* { return new XMailBox_MsgWnd; }},
};

}  // namespace

// The name must match exactly, including case; an unknown one gives null. The new tab belongs to
// the caller.
XMailBoxTab* CreateMailBoxTab(const std::string& wndClass) {
  for (const TabKind& k : kTabKinds)
    if (wndClass == k.wndClass) return k.make();
  return nullptr;
}

const std::vector<std::string>& MailBoxTabClasses() {
  // Built on the first call and kept until the program ends, so the returned reference may be
  // held.
  static const std::vector<std::string> classes = [] {
    std::vector<std::string> v;
    for (const TabKind& k : kTabKinds) v.push_back(k.wndClass);
    return v;
  }();
  return classes;
}
