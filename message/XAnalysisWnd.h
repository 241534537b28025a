// The news pane ("LAYOUT:XML_ANALYSIS_NEWS"): market analysis articles ("/api/information/analysis",
// 30 a page) listed on the left, the chosen article in "web_news", and above them the banner
// carousel "__web_img", a local page ("html/swiper/index.html" beside the program) that shows the
// server's banners ("/api/activity/banner/list") from pictures the image manager has fetched. The
// carousel asks for the banners by fetching "http://127.0.0.1/", which the pane answers itself.
//
// "bt_load_more" under the last row asks for the page after the last one received, so a page
// that failed is asked again by the next click; after the last page it stays hidden. The first
// page opens its newest article unless the trader has chosen one; a later page never moves the
// choice. A refresh drops the page on its way and starts again at page 1.
//
// User-interface thread only. The native-window host makes it for the element of class
// "XAnalysisWnd" when the news page is first shown (its web views with it), registers it for
// broadcasts and sends WM_INITDIALOG; it reloads on sign-in (3100) and on a language change, and
// asks for the newest page when shown again. A theme change asks for the article shown and the
// carousel again in the new theme. Posts itself 3170 and 3172 as the banners and their
// pictures arrive.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"
#include "trade/JsonRecordList.h"

class XResponse;
namespace kit {
class SListViewBase;
}

class XAnalysisWnd : public kit::SHostWnd {
 public:
  XAnalysisWnd();
  ~XAnalysisWnd() override;

  // Empties the list and asks for page 1 and the banners.
  void Refresh();
  void LoadMore();
  // Opens the article of the row in "web_news".
  void OpenNews(int row);

  const JsonRecordList& News() const { return news_; }
  const Json::Value& Banners() const { return banners_; }
  bool PageInFlight() const { return inFlight_ != 0; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;
  void OnThemeChanged() override;

  // The carousel's request: the banners (with their local pictures) for "http://127.0.0.1/"
  // exactly; false for any other address.
  bool OnBannerRequest(const std::string& url, std::string* body) const;

 private:
  class Rows;
  void OnInitDialog();
  void OnShown();
  void RequestPage();
  void RequestBanners();
  void OnPageReply(int page, const XResponse& reply);
  void OnBannerReply(const XResponse& reply);
  void RequestBannerImages();
  // `address`: where the carousel finds the picture (a file, or the picture itself).
  void OnBannerImage(const std::string& url, const std::string& address);
  void ShowCarousel();
  void PlaceLoadMore();
  void FillRow(int row, kit::SWindow* panel);
  // Loads the article last opened into "web_news", in the theme now shown.
  void LoadArticle();

  kit::SListViewBase* list_ = nullptr;
  JsonRecordList news_;
  int page_ = 1;
  int inFlight_ = 0;  // the page on its way, 0 for none
  nbase::WeakFlagPtr weak_;
  nbase::WeakFlagPtr pageFlag_;  // renewed by a refresh, so the page on its way is dropped
  kit::SWindow* loadMore_ = nullptr;
  kit::SWindow* loading_ = nullptr;
  Json::Value banners_;
  bool bannersInFlight_ = false;
  std::wstring shownUrl_;  // the article address last given to "web_news", before the theme
  std::shared_ptr<Rows> rows_;
};
