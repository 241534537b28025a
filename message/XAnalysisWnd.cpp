/*
 * Drives the news pane from window messages and server replies. A page reply is merged into news_,
 * the row adapter reads it back from there, and the load-more button is then placed again under
 * the last row. page_ is the page wanted, inFlight_ the one on its way and the pager's currentPage
 * the last one received; the paging rules compare these three. Banners go through two posted
 * messages, one when their list has come and one when all of them have a picture address, before
 * the carousel loads. A refresh replaces pageFlag_ but keeps weak_, so banner replies outlive it
 * while page replies do not.
 */
#include "message/XAnalysisWnd.h"

#include <set>
#include <vector>

#include "base/AppMessages.h"
#include "base/Base64.h"
#include "base/JsonUtil.h"
#include "base/TimeUtil.h"
#include "net/XHttpClient.h"
#include "net/XImageManager.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/Adapter.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"
#include "web/SMBWebView.h"
#include "web/XWebView.h"

using popup_ui::SetText;
using popup_ui::Text;
using popup_ui::W;

namespace {

constexpr int kPageSize = 30;
constexpr int kRowHeight = 96;
constexpr int kLoadMoreWidth = 120;
constexpr int kLoadMoreHeight = 32;
constexpr win::UINT_PTR kLoadingTimer = 10;
// The loading cover goes after this fixed time; the timer does not depend on the article having
// finished.
constexpr unsigned kLoadingMs = 2000;
constexpr const char* kBannerAddress = "http://127.0.0.1/";

std::string FileUrl(const std::string& path) {
  return path.empty() || path[0] != '/' ? "file:///" + path : "file://" + path;
}

// A picture the image cache holds in memory, whole in its address, typed by its signature.
std::string DataUrl(const std::string& bytes) {
  // PNG is the type for bytes that match neither test below. rfind with position 0 looks at the
  // start only, so it works as a cheap "begins with".
  const char* type = "image/png";
  if (bytes.rfind("\xFF\xD8", 0) == 0) type = "image/jpeg";
  else if (bytes.rfind("GIF8", 0) == 0) type = "image/gif";
  return std::string("data:") + type + ";base64," + Base64Encode(bytes);
}

}  // namespace

// The list's rows: one per article and a hidden last one under which the load-more button sits.
class XAnalysisWnd::Rows : public kit::SMcAdapterBase {
 public:
  explicit Rows(XAnalysisWnd* owner) : owner_(owner) {}
  // The list holds a shared pointer to this adapter and may keep it after the pane has gone. From
  // here on the count is 0 and no row reaches the owner.
  void Detach() { owner_ = nullptr; }
  void Changed() { notifyDataSetChanged(); }
  // With 30 articles this gives 31 rows, and position 30 is the hidden one. An empty list still
  // has its row 0, so the button has a place to sit before any article has come.
  int getCount() override { return owner_ ? owner_->news_.Count() + 1 : 0; }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override {
    // A panel that already has children is being used again and is only refilled. Its visibility
    // is therefore set both ways, since the panel of the hidden row may come back as an article.
    if (item->GetChildrenCount() == 0) kit::InitPanel(item, xmlTemplate);
    const bool article = owner_ && position < owner_->news_.Count();
    item->SetVisible(article);
    if (article) owner_->FillRow(position, item);
  }
  std::string GetColumnName(int) const override { return "newsItem"; }

 private:
  XAnalysisWnd* owner_;
};

XAnalysisWnd::XAnalysisWnd() : kit::SHostWnd("LAYOUT:XML_ANALYSIS_NEWS"), rows_(std::make_shared<Rows>(this)) {}

XAnalysisWnd::~XAnalysisWnd() { rows_->Detach(); }

bool XAnalysisWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                        win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      result = 0;
      return true;
    case WM_LOGIN_CHANGED:
      Refresh();
      result = 0;
      return true;
    case WM_BANNER_DATA_READY:
      RequestBannerImages();
      result = 0;
      return true;
    case WM_BANNER_IMAGES_READY:
      ShowCarousel();
      result = 0;
      return true;
    case win::WM_TIMER:
      if (wp != kLoadingTimer) break;
      // Killing the timer makes it fire once per article instead of every two seconds.
      win::KillTimer(hwnd, kLoadingTimer);
      if (loading_) loading_->SetVisible(false, true);
      result = 0;
      return true;
    case win::WM_KEYDOWN:
      // The key is only counted here; the message still goes on to the base for its normal
      // handling.
      if (wp == win::VK_UP || wp == win::VK_DOWN) popup_ui::Track("5_12_4");
      break;
    case win::WM_SHOWWINDOW: {
      const bool handled = kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
      if (wp) OnShown();
      return handled;
    }
    case win::WM_SIZE: {
      // The button follows the end of the list when the pane changes size.
      const bool handled = kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
      PlaceLoadMore();
      return handled;
    }
    default:
      break;
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XAnalysisWnd::OnInitDialog() {
  // This flag also marks the pane as initialised: OnLanguageChanged reloads only once it is set.
  // It must exist before Refresh, which hands it to the banner request.
  weak_ = std::make_shared<nbase::WeakFlag>();
  pageFlag_ = std::make_shared<nbase::WeakFlag>();
  list_ = FindChildByName2<kit::SListViewBase>("lv_news");
  loadMore_ = FindChildByName("bt_load_more");
  loading_ = FindChildByName("wnd_loading");
  if (list_) {
    if (auto* lv = dynamic_cast<kit::SListView*>(list_))
      lv->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(kRowHeight, 0));
    list_->SetAdapter(rows_);
    OnEvent(kit::EVT_LV_ITEMCLICK, "lv_news", [this](kit::EventArgs* e) {
      OpenNews(static_cast<kit::EventLVItem*>(e)->iItem);
      return true;
    });
    OnEvent(kit::EVT_LV_SELCHANGED, "lv_news", [](kit::EventArgs*) { return true; });
    OnEvent(kit::EVT_VISIBLE_ITEMS_CHANGED, "lv_news", [](kit::EventArgs*) { return true; });
    // The button is placed by its own rectangle and does not move with the rows, so each vertical
    // scroll has to place it again.
    OnEvent(kit::EVT_SCROLL, "lv_news", [this](kit::EventArgs* e) {
      if (static_cast<kit::EventScroll*>(e)->vertical) PlaceLoadMore();
      return true;
    });
  }
  OnCommand("bt_load_more", [this] { LoadMore(); });
  Refresh();
}

// Both page counts go back to 0 because RequestPage refuses a page equal to currentPage: with a 1
// left there, page 1 would not be asked again. The selection is dropped so that the first reply
// opens its newest article.
void XAnalysisWnd::Refresh() {
  page_ = 1;
  news_.pager.totalPage = 0;
  news_.pager.currentPage = 0;
  news_.Clear();
  if (list_) list_->SetSel(-1, false);
  rows_->Changed();
  // The page on its way belongs to the list just emptied.
  pageFlag_ = std::make_shared<nbase::WeakFlag>();
  // The dropped reply can no longer clear this, and RequestPage sends nothing while it is set.
  inFlight_ = 0;
  RequestPage();
  RequestBanners();
}

void XAnalysisWnd::OnShown() {
  // The pane can be shown before its initialisation, when there is no button yet; OnInitDialog
  // then makes the first requests.
  if (!loadMore_) return;
  // The newest page again; the page count stays, so the last page keeps the button away.
  page_ = 1;
  RequestPage();
  RequestBanners();
}

void XAnalysisWnd::OnLanguageChanged() {
  kit::SHostWnd::OnLanguageChanged();
  if (weak_) Refresh();
}

// The article and the banners are drawn in the theme their addresses name: kept, they stayed in
// the old theme while the rest of the page took the new one. The trader's article stays.
void XAnalysisWnd::OnThemeChanged() {
  kit::SHostWnd::OnThemeChanged();
  // Called directly because OpenNews returns early for an address that is already shown.
  LoadArticle();
  if (auto* real = FindChildByName2<kit::SRealWnd>("__web_img"))
    if (auto* pane = static_cast<XWebView*>(real->GetData())) pane->LoadPage();
}

// Sends page_ unless a page is on its way, the page is past the end or it is the one last
// received. With currentPage 2 of 5, page 3 is sent but 2 and 6 are not. A totalPage of 0 means
// the count is not known yet, which lets the first page through.
void XAnalysisWnd::RequestPage() {
  if (!loadMore_ || inFlight_) return;
  const PagerManager& pager = news_.pager;
  if (pager.totalPage != 0 && static_cast<uint32_t>(page_) > pager.totalPage) return;
  if (static_cast<uint32_t>(page_) == pager.currentPage) return;
  loadMore_->EnableWindow(false, true);
  inFlight_ = page_;
  // Kept by value for the reply, since OnShown may set page_ back to 1 while this page is still on
  // its way.
  const int page = page_;
  XHttpClient::GetInstance().GetAnalysisPage(page, kPageSize, pageFlag_,
                                             [this, page](const XResponse& reply) { OnPageReply(page, reply); });
}

void XAnalysisWnd::LoadMore() {
  if (inFlight_) return;
  // After the last page received, never after the last one asked: a failed page is asked again.
  const PagerManager& pager = news_.pager;
  // With page 2 of 3 received this is 3 and is asked for; with 3 of 3 it is 4, and the button is
  // hidden instead. Before any page has come it is 1.
  const int next = static_cast<int>(pager.currentPage) + 1;
  if (pager.currentPage != 0 && static_cast<uint32_t>(next) > pager.totalPage) {
    if (loadMore_) loadMore_->SetVisible(false, true);
    return;
  }
  page_ = next;
  RequestPage();
}

void XAnalysisWnd::OnPageReply(int page, const XResponse& reply) {
  if (inFlight_ == page) inFlight_ = 0;
  // Enabled before the result is looked at, so a failed page can be asked for again with the same
  // button.
  if (loadMore_) loadMore_->EnableWindow(true, true);
  if (!reply.IsSuccess()) {
    PlaceLoadMore();
    return;
  }
  // Being const, it reads a missing key as null instead of adding it. The two references below may
  // point into it, so it has to stay alive to the end of the method.
  const Json::Value data = reply.GetData();
  const Json::Value& pagerJson = data.isObject() ? data["pagerManager"] : Json::Value::nullSingleton();
  // A reply without page data leaves the counts of the previous page standing.
  if (pagerJson.isObject()) {
    PagerManager pager;
    ReadModel(pagerJson, &pager);
    news_.pager = pager;
  }
  const Json::Value& list = data.isObject() ? data["list"] : Json::Value::nullSingleton();
  if (list.isArray()) {
    std::vector<JsonRecord> records;
    for (const Json::Value& item : list) {
      if (!item.isObject()) continue;
      JsonRecord r;
      r.id = popup_ui::Int(item, "id");
      if (r.id == 0) continue;
      r.value = item;
      records.push_back(std::move(r));
    }
    news_.Merge(records);
  }
  // The list must learn the new count before row 0 is selected and before PlaceLoadMore asks for
  // the rectangle of the row after the last article.
  rows_->Changed();
  popup_ui::Show(GetRoot(), "lb_nodata", news_.Count() == 0);
  // Only a list nobody has chosen from opens its newest article; a later page leaves the choice.
  if (news_.Count() > 0 && list_ && list_->GetSel() < 0) {
    list_->SetSel(0, true);
    // Opened explicitly, because this pane's handler for a selection change does nothing;
    // otherwise an article opens on a click.
    OpenNews(0);
  }
  PlaceLoadMore();
}

void XAnalysisWnd::FillRow(int row, kit::SWindow* panel) {
  JsonRecord r;
  if (!news_.GetAt(static_cast<size_t>(row), r)) return;
  SetText(panel, "lb_symbol", W(Text(r.value, "symbolName")));
  SetText(panel, "lb_title", W(Text(r.value, "title")));
  SetText(panel, "lb_time", W(FormatDateTime(popup_ui::Int(r.value, "createTime"))));
}

void XAnalysisWnd::OpenNews(int row) {
  JsonRecord r;
  if (row < 0 || !news_.GetAt(static_cast<size_t>(row), r)) return;
  popup_ui::Track("6_1_1");
  std::string url = Text(r.value, "url");
  if (url.empty()) return;
  // The id is joined with "?" or "&" depending on what the address holds: "page" and id 7 give
  // "page?informationId=7", "page?a=1" gives "page?a=1&informationId=7". Two articles with the
  // same address therefore still differ in the comparison below.
  url += (url.find('?') == std::string::npos ? "?" : "&") + std::string("informationId=") + std::to_string(r.id);
  const std::wstring address = W(url);
  // The view stores the address with the theme added, so the article shown is known here.
  if (address == shownUrl_ || !FindChildByName("web_news")) return;
  // Set only once the web view is known to exist; otherwise a later click on the same article
  // would be taken as already shown.
  shownUrl_ = address;
  LoadArticle();
}

void XAnalysisWnd::LoadArticle() {
  auto* web = FindChildByName2<kit::SMBWebView>("web_news");
  if (!web || shownUrl_.empty()) return;
  web->LoadUrl(shownUrl_);
  if (m_hWnd) {
    // The wait starts over with each article: one opened at 0 ms and another at 1500 ms keep the
    // cover until 3500 ms, not 2000.
    win::KillTimer(m_hWnd, kLoadingTimer);
    win::SetTimer(m_hWnd, kLoadingTimer, kLoadingMs);
  }
  if (loading_) loading_->SetVisible(true, true);
}

void XAnalysisWnd::PlaceLoadMore() {
  if (!loadMore_ || !list_) return;
  const PagerManager& pager = news_.pager;
  // While currentPage is 0 nothing counts as loaded, so after a failed page 1 the button is still
  // offered.
  const bool allLoaded = pager.currentPage != 0 && pager.currentPage >= pager.totalPage;
  // The index one past the last article is the hidden row, whose rectangle moves with the scroll
  // position.
  const kit::CRect row = list_->GetItemRect(news_.Count());
  const kit::CRect area = list_->GetClientRect();
  if (allLoaded || row.IsRectEmpty() || row.bottom <= area.top || row.top >= area.bottom) {
    if (loadMore_->IsVisible()) loadMore_->SetVisible(false, true);
    return;
  }
  const int x = area.left + (area.Width() - kLoadMoreWidth) / 2;
  // The row is 96 high and the button 32, so one button height down is the middle third: a row at
  // 300 to 396 puts the button at 332 to 364. Across, an area 400 wide starting at 0 puts it at
  // 140 to 260.
  const int y = row.top + kLoadMoreHeight;
  loadMore_->Move(kit::CRect(x, y, x + kLoadMoreWidth, y + kLoadMoreHeight));
  if (!loadMore_->IsVisible()) loadMore_->SetVisible(true, true);
}

// ---- banners --------------------------------------------------------------------------------

void XAnalysisWnd::RequestBanners() {
  // A refresh and a showing close together share one request; its reply clears the mark whether it
  // succeeded or not.
  if (bannersInFlight_) return;
  bannersInFlight_ = true;
  XHttpClient::GetInstance().PostAsync("/api/activity/banner/list", Json::Value(), weak_,
                                       [this](const XResponse& reply) { OnBannerReply(reply); }, true);
}

void XAnalysisWnd::OnBannerReply(const XResponse& reply) {
  bannersInFlight_ = false;
  if (!reply.IsSuccess()) {
    popup_ui::Show(GetRoot(), "__web_img", false);
    return;
  }
  const Json::Value data = reply.GetData();
  // Anything but a non-empty array becomes null, the one value that stands for "no banners" in the
  // later steps.
  banners_ = data.isArray() && !data.empty() ? data : Json::Value();
  if (banners_.isNull()) {
    popup_ui::Show(GetRoot(), "__web_img", false);
    return;
  }
  if (m_hWnd) win::PostMessage(m_hWnd, WM_BANNER_DATA_READY, 0, 0);
}

void XAnalysisWnd::RequestBannerImages() {
  if (!banners_.isArray()) return;
  // One request per picture: a callback fills every banner that shows it.
  std::set<std::string> urls;
  for (const Json::Value& b : banners_) urls.insert(Text(b, "imageUrl"));
  // Goes over the collected addresses and not over banners_, so a callback may write to banners_
  // even if it runs at once.
  for (const std::string& url : urls)
    XImageManager::GetInstance().RequestImage(
        url, weak_, [this](const std::string& u, const XImageManager::Picture& picture) {
          OnBannerImage(u, picture.held ? DataUrl(*picture.held) : FileUrl(picture.path));
        });
}

// Posts the ready message only when no banner lacks its "localPath". With three banners on two
// pictures, the first callback may fill two of them and the second fills the last and posts.
void XAnalysisWnd::OnBannerImage(const std::string& url, const std::string& address) {
  if (!banners_.isArray()) return;
  bool missing = false;
  for (Json::Value& b : banners_) {
    if (Text(b, "imageUrl") == url) b["localPath"] = address;
    if (!b.isMember("localPath")) missing = true;
  }
  if (!missing && m_hWnd) win::PostMessage(m_hWnd, WM_BANNER_IMAGES_READY, 0, 0);
}

void XAnalysisWnd::ShowCarousel() {
  auto* real = FindChildByName2<kit::SRealWnd>("__web_img");
  if (!real) return;
  const bool any = !banners_.isNull();
  real->SetVisible(any, true);
  // The carousel takes its height from the list: the end of the list moves.
  UpdateLayout();
  PlaceLoadMore();
  if (!any) return;
  real->GetRealHwnd(true);
  auto* pane = static_cast<XWebView*>(real->GetData());
  kit::SMBWebView* web = pane ? pane->GetWebView() : nullptr;
  if (!web) return;
  nbase::WeakFlagGuard guard = weak_;
  // The web view may call this after the pane has gone, so the guard is tested before the pane is
  // touched.
  web->SetRequestAnswerHandler([this, guard](const std::string& url, std::string* body) {
    return !guard.expired() && OnBannerRequest(url, body);
  });
  // Through an empty address first, so the same page loads again with the new banners.
  pane->SetUrl(L"");
  pane->SetUrl(W(FileUrl(win::GetModuleDir() + "/html/swiper/index.html")));
}

bool XAnalysisWnd::OnBannerRequest(const std::string& url, std::string* body) const {
  // Compared whole: the address without its final slash, or with a query added, is not answered
  // and leaves body as it was.
  if (url != kBannerAddress) return false;
  *body = JsonToString(banners_);
  return true;
}
