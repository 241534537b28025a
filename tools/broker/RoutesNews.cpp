// News, banners and the welfare centre: the market analysis articles page by page, the banner
// list with its pictures, the welfare pages and their daily gift; and the pages these and the
// mailbox's items open.
#include <httplib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/broker/BrokerState.h"
#include "tools/broker/Routes.h"
#include "tools/broker/Texts.h"

namespace broker {

namespace {

std::string NewsOrigin(const BrokerState& s) { return "http://" + s.options.host + ":" + std::to_string(s.apiPort); }

Json::Value AnalysisPage(BrokerState& s, int page, int pageSize, Lang lang) {
  s.articlePages.push_back(page);
  Json::Value d;
  const int total = static_cast<int>(s.articles.size());
  // A page larger than the list holds it all; bounds keep the sums below in range.
  if (pageSize > 0) pageSize = std::min(pageSize, std::max(total, 1));
  page = std::min(page, 1 << 20);
  const int pages = pageSize > 0 ? (total + pageSize - 1) / pageSize : 0;
  Json::Value pager;
  pager["currentPage"] = page;
  pager["totalPage"] = pages;
  pager["firstResult"] = std::max(0, (page - 1) * pageSize);
  pager["totalResults"] = total;
  Json::Value list(Json::arrayValue);
  for (int i = (page - 1) * pageSize; page >= 1 && i < page * pageSize && i < total; ++i) {
    Json::Value a = s.articles[static_cast<std::size_t>(total - 1 - i)];
    // The reader loads the address as given (adding the article's id and the theme): the page is
    // worded in the language of the list whose title led to it only if its address names it.
    const std::string url = a["url"].asString();
    a["url"] = NewsOrigin(s) + url + (url.find('?') == std::string::npos ? "?" : "&") + "language=" + CodeOf(lang);
    a["title"] = Localize(lang, a["title"].asString());
    list.append(a);
  }
  pager["results"] = list.size();
  d["pagerManager"] = pager;
  d["list"] = list;
  return d;
}

// A banner picture: a diagonal wash of two colours with soft rings, 720 x 180.
std::string BannerPng(int n) {
  constexpr int kW = 720, kH = 180;
  static const std::uint8_t kColours[][6] = {
      {0x29, 0x62, 0xFF, 0x12, 0x2B, 0x7A}, {0x22, 0xAB, 0x94, 0x0B, 0x4D, 0x43}, {0xF7, 0xA6, 0x00, 0x9A, 0x4B, 0x00}};
  const std::uint8_t* c = kColours[static_cast<std::size_t>(n) % 3];
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const double t = (static_cast<double>(x) / kW + static_cast<double>(y) / kH) / 2;
      double light = 0;
      for (int r = 0; r < 3; ++r) {
        const double cx = kW - 120 - r * 90, cy = 40 + r * 50;
        const double d = std::hypot(x - cx, y - cy);
        light += std::max(0.0, 1 - std::fabs(d - 60 - r * 10) / 6) * 0.18;
      }
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
      for (int k = 0; k < 3; ++k) {
        const double v = c[k] + (c[k + 3] - c[k]) * t;
        p[k] = static_cast<std::uint8_t>(std::min(255.0, v + (255 - v) * light));
      }
      p[3] = 255;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kW;
  image.height = kH;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

Json::Value Reward(std::int64_t id, int type, const char* give, const char* recharge, const std::string& name) {
  Json::Value r;
  r["id"] = static_cast<Json::Int64>(id);
  r["type"] = type;
  r["currency"] = "$";
  r["giveAmount"] = give;
  r["rechargeAmount"] = recharge;
  r["voucherName"] = name;
  return r;
}

}  // namespace

std::string GoldFeeFrom(const Book& book) {
  double fee = -1;
  for (const Spec& spec : book.Specs())
    if (spec.code == "XAUUSD" && (fee < 0 || spec.feePerUnit < fee)) fee = spec.feePerUnit;
  return "$" + Money(std::max(fee, 0.0));
}

void InitNewsState(BrokerState& s) {
  static const char* const kSymbols[] = {"EURUSD", "XAUUSD", "BTCUSD", "GBPUSD", "USDJPY"};
  static const char* const kViews[] = {"view_buyers", "view_sellers", "view_range", "view_fading", "view_breakout"};
  const std::int64_t t0 = 1765400000;  // seconds, as the service sends them
  for (int i = 0; i < 45; ++i) {
    Json::Value a;
    const std::int64_t id = 5001 + i;
    a["id"] = static_cast<Json::Int64>(id);
    a["symbolName"] = kSymbols[i % 5];
    a["title"] = Tr(Lang::En, kViews[(i / 5) % 5], {kSymbols[i % 5], std::to_string(i + 1)});
    a["createTime"] = static_cast<Json::Int64>(t0 - (45 - i) * 3600);
    // Some article addresses carry a query of their own.
    a["url"] = "/pages/analysis/" + std::to_string(id) + (i % 4 == 0 ? "?src=pc" : "");
    s.articles.push_back(a);
  }
  const std::string titles[] = {Tr(Lang::En, "banner_trading_week", {GoldFeeFrom(s.book)}),
                                Tr(Lang::En, "banner_daily_tasks"), Tr(Lang::En, "banner_seven_days")};
  // Each link names where its title leads: the daily tasks open the task centre on its "Daily" tab.
  const char* const links[] = {"zerkit://welfareCenter", "zerkit://mission?taskType=1", "zerkit://sign"};
  for (int i = 0; i < 3; ++i) {
    Json::Value b;
    b["id"] = i + 1;
    b["title"] = titles[i];
    b["imageUrl"] = "/static/banner/" + std::to_string(i + 1) + ".png";
    b["link"] = links[i];
    s.banners.push_back(b);
  }
  auto page = [&s](const std::string& title, const char* link) {
    Json::Value p;
    p["title"] = title;
    p["jumpLink"] = link;
    s.welfarePages.push_back(p);
  };
  page(Tr(Lang::En, "welfare_centre"), "/tovrapcstatic/welfare_center/index.html");
  page(Tr(Lang::En, "welfare_tasks"), "/pages/welfare/tasks");
  page(Tr(Lang::En, "welfare_members"), "/pages/welfare/members");
  BrokerState::WelfareGift& g = s.welfareGift;
  g.rewards.append(Reward(801, 1, "5", "", Tr(Lang::En, "voucher_trading")));
  g.rewards.append(Reward(802, 0, "10", "100", Tr(Lang::En, "voucher_deposit_bonus")));
  g.rewards.append(Reward(803, 1, "2", "", Tr(Lang::En, "voucher_fee")));
}

void AddNewsRoutes(RouteTable& t) {
  t.Open("/api/information/analysis", [](BrokerState& s, const Json::Value& req) {
    return Ok(AnalysisPage(s, static_cast<int>(IntOf(req, "page", 1)), static_cast<int>(IntOf(req, "pageSize", 30)),
                           LangOfCall(req)));
  });
  t.Open("/api/activity/banner/list", [](BrokerState& s, const Json::Value& req) {
    Json::Value list(Json::arrayValue);
    for (Json::Value b : s.banners) {
      b["title"] = Localize(LangOfCall(req), b["title"].asString());
      const std::string image = b["imageUrl"].asString();
      if (!image.empty() && image[0] == '/') b["imageUrl"] = NewsOrigin(s) + image;
      list.append(b);
    }
    return Ok(list);
  });
  t.SignedIn("/api/welfare/select/every/day/gift", [](BrokerState& s, const Json::Value& req) {
    const Lang lang = LangOfCall(req);
    ++s.giftChecks;
    const BrokerState::WelfareGift& g = s.welfareGift;
    if (g.received || g.rewards.empty()) return Ok(Json::Value(Json::objectValue));
    Json::Value d;
    d["welfareKey"] = g.welfareKey;
    d["selectType"] = g.selectType;
    d["rewardList"] = g.rewards;
    for (Json::Value& r : d["rewardList"]) r["voucherName"] = Localize(lang, r["voucherName"].asString());
    d["title"] = Tr(lang, "gift_title");
    d["bottomDesc"] = Tr(lang, g.selectType == 0 ? "gift_choose_one" : "gift_all");
    return Ok(d);
  });
  t.SignedIn("/api/welfare/receive/every/day/reward", [](BrokerState& s, const Json::Value& req) {
    BrokerState::WelfareGift& g = s.welfareGift;
    if (TextOf(req, "welfareKey") != g.welfareKey) return Refused("72001", "gift_changed");
    if (g.received) return Refused("72002", "gift_received");
    const std::int64_t id = IntOf(req, "id", -1);
    const bool known = std::any_of(g.rewards.begin(), g.rewards.end(), [id](const Json::Value& r) { return IntOf(r, "id") == id; });
    if (!known) return Refused("72003", "reward_unknown");
    g.received = true;
    g.receivedId = id;
    // Vouchers go to the wallet, a deposit reward as an offer of the account's own; one card
    // chosen, or all of them.
    for (const Json::Value& r : g.rewards) {
      if (g.selectType == 0 && IntOf(r, "id") != id) continue;
      const std::string give = r.get("giveAmount", "").asString(), deposit = r.get("rechargeAmount", "").asString();
      if (IntOf(r, "type") == 0)
        BookDepositOffer(s, Tr(Lang::En, "offer_title", {deposit, give}), deposit, give);
      else
        BookVoucher(s, r.get("voucherName", "").asString(), give);
    }
    return Ok();
  });
}

void AddMessagePages(httplib::Server& server, BrokerState& state) {
  server.Get(R"(/pages/message/(\d+))", [&state](const httplib::Request& req, httplib::Response& res) {
    const std::int64_t id = std::stoll(req.matches[1]);
    std::string title, body;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      for (const auto& [category, items] : state.mailbox)
        for (const BrokerState::MailItem& m : items)
          if (m.id == id) {
            title = Localize(PageLang(req), m.item.get("title", "").asString());
            body = Localize(PageLang(req), m.body);
          }
    }
    if (title.empty()) {
      res.status = 404;
      return;
    }
    Serve(res, Page(req, title, "<div class=\"card\"><p>" + Escape(body) + "</p></div>"));
  });
  server.Get(R"(/pages/analysis/(\d+))", [&state](const httplib::Request& req, httplib::Response& res) {
    const std::int64_t id = std::stoll(req.matches[1]);
    Json::Value article;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      for (const Json::Value& a : state.articles)
        if (IntOf(a, "id") == id) article = a;
      // Only the client's reader asks for an article's page: serving it is the trader reading it.
      if (!article.isNull()) state.analysisRead = true;
    }
    if (article.isNull()) {
      res.status = 404;
      return;
    }
    const Lang l = PageLang(req);
    const std::string symbol = article["symbolName"].asString();
    Serve(res, Page(req, Localize(l, article["title"].asString()),
                    "<p class=\"muted\">" + Escape(Tr(l, "analysis_subtitle", {symbol})) + "</p>"
                    "<div class=\"card\"><p>" + Escape(Tr(l, "analysis_body", {symbol})) + "</p></div>"));
  });
  server.Get(R"(/static/banner/(\d)\.png)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(BannerPng(std::stoi(req.matches[1]) - 1), "image/png");
  });
  // The welfare centre's first page says whether today's gift waits until hideLog() is called.
  server.Get("/tovrapcstatic/welfare_center/index.html", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    Serve(res, Page(req, Tr(l, "welfare_centre"),
                    "<div class=\"card\" id=\"gift\"><b>" + Escape(Tr(l, "welfare_gift_waits")) + "</b>"
                    "<p class=\"muted\">" + Escape(Tr(l, "welfare_gift_open")) + "</p></div>"
                    "<div class=\"card\"><b>" + Escape(Tr(l, "benefit_check_in")) + "</b><p class=\"muted\">" +
                        Escape(Tr(l, "benefit_check_in_text")) + "</p><a class=\"btn\" href=\"zerkit://sign\">" +
                        Escape(Tr(l, "task_check_in")) + "</a></div>"
                        "<div class=\"card\"><b>" + Escape(Tr(l, "welfare_tasks")) + "</b><p class=\"muted\">" +
                        Escape(Tr(l, "welfare_tasks_text")) + "</p><a class=\"btn\" href=\"zerkit://mission\">" +
                        Escape(Tr(l, "open_tasks")) + "</a></div>",
                    "function hideLog(){ document.getElementById('gift').style.display='none'; }"
                    "window.js_winShowPopWnd=function(){};"));
  });
  server.Get("/pages/welfare/tasks", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    Serve(res, Page(req, Tr(l, "welfare_tasks"),
                    "<div class=\"card\"><b>" + Escape(Tr(l, "welfare_newcomer")) + "</b><p class=\"muted\">" +
                        Escape(Tr(l, "welfare_newcomer_text")) + "</p><a class=\"btn\" href=\"zerkit://mission\">" +
                        Escape(Tr(l, "open_tasks")) + "</a></div>"));
  });
  server.Get("/pages/welfare/members", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    Serve(res, Page(req, Tr(l, "welfare_members"), Card(Tr(l, "welfare_levels"), Tr(l, "welfare_levels_text"))));
  });
}

}  // namespace broker
