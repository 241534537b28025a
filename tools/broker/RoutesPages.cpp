// Web pages of the broker, served over plain HTTP on the API port for the embedded web views.
// They talk to the client the way the broker's own pages do: window.mbQuery(customMsg, json)
// for page messages ({"type":"openNewTab"}, {"data":{"close":0}}), window.js_winFinish() asked
// before a web dialog closes, window.js_winShowPopWnd() when a tab's page is shown, and
// "zerkit://" links for in-app commands. "theme=0" gives the light look, anything else the dark.
#include <httplib.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/JsonUtil.h"
#include "tools/broker/BrokerState.h"
#include "tools/broker/QuickIcons.h"
#include "tools/broker/Routes.h"

namespace broker {

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// One look for every page: the client's dark and light palettes.
std::string Page(const httplib::Request& req, const std::string& title, const std::string& body,
                 const std::string& script, bool strip) {
  const bool light = req.has_param("theme") && req.get_param_value("theme") == "0";
  const char* bg = light ? "#FFFFFF" : "#131722";
  const char* panel = light ? "#F5F7FA" : "#1A1F2B";
  const char* text = light ? "#0C142C" : "#E6E9EF";
  const char* muted = light ? "#5C6478" : "#8A93A6";
  const char* border = light ? "#DCE0E8" : "#2A2F3A";
  static const char* const kLang[] = {"en", "de", "es"};
  return std::string("<!DOCTYPE html><html lang=\"") + kLang[static_cast<int>(PageLang(req))] +
         "\"><head><meta charset=\"utf-8\"><title>" + Escape(title) +
         "</title><style>"
         "body{margin:0;font:14px/1.5 'DejaVu Sans',sans-serif;background:" + bg + ";color:" + text + "}"
         "header{padding:18px 24px 6px;font-size:20px;font-weight:700}"
         "main{padding:6px 24px 24px}"
         ".muted{color:" + muted + "}"
         ".card{background:" + panel + ";border:1px solid " + border + ";border-radius:6px;padding:14px 16px;margin:10px 0}"
         ".row{display:flex;gap:10px;flex-wrap:wrap}"
         "button,a.btn{background:#2962FF;color:#FFF;border:0;border-radius:4px;padding:8px 16px;font:inherit;"
         "cursor:pointer;text-decoration:none;display:inline-block}"
         "button.ghost{background:transparent;color:" + text + ";border:1px solid " + border + "}"
         ".amount{min-width:90px}"
         ".slide{flex:1;min-width:160px;height:90px;border-radius:6px;padding:12px;color:#FFF;font-weight:700;cursor:pointer}"
         // A strip: the slides share the box's height and width, whatever the box's size.
         "body.strip{overflow:hidden}"
         "body.strip main{padding:0;height:100vh;box-sizing:border-box}"
         "body.strip .row{height:100%;flex-wrap:nowrap;gap:4px}"
         "body.strip .slide{height:auto;min-width:0;padding:4px 8px;font-size:11px;line-height:1.25;display:flex;"
         "align-items:center;overflow:hidden;box-sizing:border-box}"
         "</style></head><body" + (strip ? " class=\"strip\">" : "><header>" + Escape(title) + "</header>") + "<main>" +
         body + "</main><script>"
         "function send(msg){ if (window.mbQuery) window.mbQuery(0, JSON.stringify(msg)); }"
         "function openTab(url){ send({type:'openNewTab', data:{url:url}}); }"
         "function closePage(){ send({data:{close:0}}); }" +
         script + "</script></body></html>";
}

void Serve(httplib::Response& res, const std::string& html) {
  res.set_header("Cache-Control", "no-store");
  res.set_content(html, "text/html; charset=utf-8");
}

Lang PageLang(const httplib::Request& req) { return LangOf(req.get_param_value("language")); }

std::string Keep(const httplib::Request& req, const std::string& url) {
  std::string out = url;
  for (const char* name : {"language", "theme"})
    if (req.has_param(name))
      out += (out.find('?') == std::string::npos ? "?" : "&") + std::string(name) + "=" +
             httplib::detail::encode_query_param(req.get_param_value(name));
  return out;
}

std::string Card(const std::string& title, const std::string& text) {
  return "<div class=\"card\"><b>" + Escape(title) + "</b><p class=\"muted\">" + Escape(text) + "</p></div>";
}

namespace {

std::string Origin(const httplib::Request& req) {
  const std::string host = req.get_header_value("Host");
  return "http://" + (host.empty() ? std::string("127.0.0.1") : host);
}

// A card with a link or a button under its text.
std::string Card(const std::string& title, const std::string& text, const std::string& action) {
  std::string card = broker::Card(title, text);
  return card.insert(card.size() - 6, action);
}

std::string Link(const std::string& href, const std::string& words) {
  return "<a class=\"btn\" href=\"" + Escape(href) + "\">" + Escape(words) + "</a>";
}

std::string Muted(const std::string& text) { return "<p class=\"muted\">" + Escape(text) + "</p>"; }

// A page of cards, each a title and a text by their ids.
struct CardPage {
  const char* path;
  const char* title;
  std::vector<std::pair<const char*, const char*>> cards;
};

}  // namespace

void AddPageRoutes(httplib::Server& server, BrokerState& state) {
  AddAccountPages(server, state);
  AddQuotePages(server);
  AddWalletPages(server, state);
  AddMessagePages(server, state);

  server.Get("/pages/help", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    Serve(res, Page(req, Tr(l, "page_help"),
                    Card(Tr(l, "help_order_q"), Tr(l, "help_order_a")) + Card(Tr(l, "help_hours_q"), Tr(l, "help_hours_a")) +
                        Card(Tr(l, "help_person_q"), Tr(l, "help_person_a"),
                             Link("zerkit://customerService", Tr(l, "contact_support")))));
  });

  server.Get("/pages/support", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    Serve(res, Page(req, Tr(l, "page_support"),
                    Card(Tr(l, "support_chat"), Tr(l, "support_chat_text"),
                         "<button onclick=\"document.getElementById('chat').style.display='block'\">" +
                             Escape(Tr(l, "support_start_chat")) + "</button>") +
                        "<div class=\"card\" id=\"chat\" style=\"display:none\">" + Escape(Tr(l, "support_hello")) + "</div>" +
                        Card(Tr(l, "support_email"), Tr(l, "support_email_text", {"support@example.com"}))));
  });

  server.Get(R"(/static/avatar/(\d+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
    const std::string png = TraderAvatar(std::stoi(req.matches[1].str().substr(0, 3)));
    if (png.empty()) {
      res.status = 404;
      return;
    }
    res.set_content(png, "image/png");
  });

  // The order panel's strip: its view loads web pages in place and hands in-app links to the
  // program (it has no page-message channel), so each slide is an in-app link: the welfare tab
  // with the benefit page, the help centre in a web dialog, the task centre.
  server.Get("/pages/banner", [&state](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    const std::string origin = Origin(req);
    std::string goldFee;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      goldFee = GoldFeeFrom(state.book);
    }
    const auto slide = [](const char* colour, const std::string& href, const std::string& words) {
      return std::string("<div class=\"slide\" style=\"background:") + colour + "\" onclick=\"location.href='" + Escape(href) +
             "'\">" + Escape(words) + "</div>";
    };
    Serve(res, Page(req, Tr(l, "page_news"),
                    "<div class=\"row\">" +
                        slide("#2962FF", "zerkit://welfareCenter?url=" + Keep(req, origin + "/pages/trading-week"),
                              Tr(l, "slide_trading_week", {goldFee})) +
                        slide("#22AB94", "zerkit://webView?" + Keep(req, origin + "/pages/help"), Tr(l, "slide_guide")) +
                        slide("#F7A600", "zerkit://mission?taskType=1", Tr(l, "slide_daily_tasks")) + "</div>",
                    {}, true));
  });

  // Pages of a few cards each: the quick-entry strip's web entries, the copy-trading banner.
  static const CardPage cardPages[] = {
      {"/pages/calendar",
       "page_calendar",
       {{"calendar_payrolls", "calendar_payrolls_text"},
        {"calendar_rates", "calendar_rates_text"},
        {"calendar_prices", "calendar_prices_text"}}},
      {"/pages/academy",
       "entry_academy",
       {{"academy_first_order", "academy_first_order_text"},
        {"academy_protect", "academy_protect_text"},
        {"academy_chart", "academy_chart_text"}}},
      // The copy-trading page's banner, 280 pixels wide beside the copy orders: what copying is for
      // a trader who copies, what it brings for one whom others copy.
      {"/tovrapcstatic/rechargebanner/learn.html",
       "page_copy_trading",
       {{"copy_follow", "copy_follow_text"}, {"copy_size", "copy_size_text"}, {"copy_close", "copy_close_text"}}},
      {"/tovrapcstatic/rechargebanner/master_trader.html",
       "page_master",
       {{"master_copied", "master_copied_text"}, {"master_earn", "master_earn_text"}, {"master_steady", "master_steady_text"}}},
      // The order panel's help: the four steps of an order.
      {"/tovrapcstatic/how_to_trade.html",
       "page_how_to_trade",
       {{"how_choose", "how_choose_text"},
        {"how_size", "how_size_text"},
        {"how_protect", "how_protect_text"},
        {"how_place", "how_place_text"}}},
      {"/activity/withdraw/banner/Asset_guarantee.html",
       "page_asset_protection",
       {{"asset_segregated", "asset_segregated_text"}, {"asset_negative", "asset_negative_text"}}},
      {"/tovrapcstatic/vip.html", "page_vip", {{"vip_silver", "vip_silver_text"}, {"vip_gold", "vip_gold_text"}}},
  };
  for (const CardPage& page : cardPages) {
    server.Get(page.path, [&page](const httplib::Request& req, httplib::Response& res) {
      const Lang l = PageLang(req);
      std::string body;
      for (const auto& [title, text] : page.cards) body += Card(Tr(l, title), Tr(l, text));
      Serve(res, Page(req, Tr(l, page.title), body));
    });
  }

  // What the banner's trading week offers, in a welfare tab of its own name.
  server.Get("/pages/trading-week", [&state](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    std::string goldFee;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      goldFee = GoldFeeFrom(state.book);
    }
    Serve(res, Page(req, Tr(l, "page_trading_week"),
                    Card(Tr(l, "week_gold_fees", {goldFee}), Tr(l, "week_gold_fees_text", {goldFee}),
                         Link("zerkit://trade", Tr(l, "trade_now")))));
  });

  server.Get("/pages/benefit", [&state](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    const std::string origin = Origin(req);
    std::string terms;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      terms = DepositBonusTerms(state, l);
    }
    Serve(res, Page(req, Tr(l, "welfare_centre"),
                    Card(Tr(l, "benefit_check_in"), Tr(l, "benefit_check_in_text"), Link("zerkit://sign", Tr(l, "task_check_in"))) +
                        Card(Tr(l, "voucher_deposit_bonus"), terms,
                             "<button onclick=\"openTab('" + Escape(Keep(req, origin + "/pages/deposit")) + "')\">" +
                                 Escape(Tr(l, "deposit_now")) + "</button>") +
                        "<div class=\"card\" id=\"popup\" style=\"display:none\"><b>" + Escape(Tr(l, "welcome_back")) +
                        "</b></div>",
                    "window.js_winShowPopWnd=function(){ document.getElementById('popup').style.display='block'; };"));
  });

  // The broker's web sign-in page: "#/?logintype=1" Google, "#/?logintype=2" Facebook. It opens
  // the provider's page in a new window, takes the e-mail address the provider vouches for,
  // signs in with the broker and hands the client the account ({"type":"oauthLogin"}).
  server.Get("/tovrapcstatic/authlogin/index.html", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    const auto js = [](const std::string& text) { return JsonToString(Json::Value(text)); };
    Serve(res, Page(req, Tr(l, "page_sign_in"),
                    "<p class=\"muted\" id=\"intro\"></p>"
                    "<div class=\"row\"><button id=\"go\" onclick=\"start()\"></button></div>"
                    "<div class=\"card\" id=\"state\" style=\"display:none\"></div>",
                    "var words={intro:" + js(Tr(l, "auth_continue")) + ",go:" + js(Tr(l, "auth_sign_in_with")) +
                        ",as:" + js(Tr(l, "auth_signing_in")) + ",offline:" + js(Tr(l, "network_error")) + "};"
                        "var google = location.hash.indexOf('logintype=2') < 0;"
                        "var name = google ? 'Google' : 'Facebook';"
                        "document.getElementById('intro').textContent = words.intro.replace('{1}', name);"
                        "document.getElementById('go').textContent = words.go.replace('{1}', name);"
                        "function show(t){ var s=document.getElementById('state'); s.style.display='block'; s.textContent=t; }"
                        "function start(){ window.open(location.origin + (google ? '/o/oauth2/auth?client_id=dravik'"
                        "  : '/facebook/dialog/oauth?client_id=dravik') + '&language=" +
                        httplib::detail::encode_query_param(req.get_param_value("language")) +
                        "', 'provider'); }"
                        "window.addEventListener('message', function(e){"
                        "  if (!e.data || !e.data.email) return;"
                        "  show(words.as.replace('{1}', e.data.email));"
                        "  fetch(location.pathname.replace('index.html', '') + 'api/user/' + (google ? 'google' : 'facebook') + '/login',"
                        "    {method:'POST', headers:{'Content-Type':'application/json'}, body:JSON.stringify({email:e.data.email})})"
                        "  .then(function(r){ return r.json(); })"
                        "  .then(function(r){"
                        "    if (!r.success) { show(r.errorInfo); return; }"
                        "    send({type:'oauthLogin', data:{userinfo:r.data.userinfo, isNew:r.data.isNew}});"
                        "  }).catch(function(){ show(words.offline); });"
                        "});"));
  });
  // The stand-in's provider pages: the user confirms an e-mail address, which goes back to the
  // page that opened this one.
  auto provider = [](const char* name) {
    return [name](const httplib::Request& req, httplib::Response& res) {
      const Lang l = PageLang(req);
      Serve(res, Page(req, Tr(l, "provider_sign_in", {name}),
                      Muted(Tr(l, "provider_wants_email")) +
                          "<div class=\"card\"><input id=\"email\" value=\"trader@example.com\" "
                          "style=\"width:260px;padding:6px\"></div>"
                          "<div class=\"row\"><button onclick=\"allow()\">" + Escape(Tr(l, "allow")) + "</button>"
                          "<button class=\"ghost\" onclick=\"window.close()\">" + Escape(Tr(l, "deny")) + "</button></div>",
                      "function allow(){ var email=document.getElementById('email').value;"
                      "  if (window.opener) window.opener.postMessage({email:email}, '*'); window.close(); }"));
    };
  };
  server.Get("/o/oauth2/auth", provider("Google"));
  server.Get("/facebook/dialog/oauth", provider("Facebook"));
  // What the sign-in page posts: plain JSON, answered as the API answers the client.
  for (const char* path : {"/tovrapcstatic/authlogin/api/user/google/login",
                           "/tovrapcstatic/authlogin/api/user/facebook/login"}) {
    server.Post(path, [&state, path](const httplib::Request& req, httplib::Response& res) {
      static const RouteTable routes = [] {
        RouteTable t;
        AddAccountRoutes(t);
        return t;
      }();
      const std::string api = std::string(path).substr(std::string("/tovrapcstatic/authlogin").size());
      const Route* route = routes.Find(api);
      Json::Value reply;
      {
        std::lock_guard<std::mutex> lock(state.mutex);
        reply = route ? route->handler(state, ParseJson(req.body)) : Fail("404", "Not found");
      }
      res.set_content(JsonToString(reply), "application/json");
    });
  }

  // The product site's fixed addresses, which the client opens under the site "server.ini"
  // names: each shows the stand-in's page for it, with the query the client sent.
  const struct {
    const char* path;
    const char* page;
  } sitePaths[] = {
      {"/tovrapcstatic/welfare_center/banner.html", "/pages/banner"},
      {"/tovrapcstatic/knowledge.html", "/pages/academy"},
      {"/tovrapcstatic/deposit.html", "/pages/deposit"},
      {"/help", "/pages/help"},
  };
  for (const auto& site : sitePaths) {
    const std::string page = site.page;
    server.Get(site.path, [page](const httplib::Request& req, httplib::Response& res) {
      std::string query;
      for (const auto& [name, value] : req.params)
        query += (query.empty() ? "?" : "&") + httplib::detail::encode_query_param(name) + "=" +
                 httplib::detail::encode_query_param(value);
      res.set_redirect(page + query);
    });
  }

  server.Get("/tovrapcstatic/withdraw.html", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    Serve(res, Page(req, Tr(l, "page_withdraw"),
                    Muted(Tr(l, "withdraw_text")) + "<div class=\"card\">" + Escape(Tr(l, "withdraw_available")) + "</div>" +
                        "<div class=\"row\"><button onclick=\"closePage()\">" + Escape(Tr(l, "done")) + "</button></div>"));
  });
  server.Get("/feedback", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    Serve(res, Page(req, Tr(l, "page_feedback"),
                    Muted(Tr(l, "feedback_text")) +
                        "<div class=\"card\"><textarea style=\"width:100%;height:90px\"></textarea></div>"
                        "<div class=\"row\"><button onclick=\"closePage()\">" + Escape(Tr(l, "send")) + "</button></div>"));
  });
  server.Get("/reset", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    Serve(res, Page(req, Tr(l, "page_reset"),
                    Muted(Tr(l, "reset_text")) + "<div class=\"card\"><input style=\"width:260px;padding:6px\" placeholder=\"" +
                        Escape(Tr(l, "email_placeholder")) + "\"></div>"));
  });

  // The site's own home, which the program's "About" menu opens in the browser.
  server.Get("/", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    Serve(res, Page(req, Tr(l, "page_home"),
                    Muted(Tr(l, "home_intro")) + Card(Tr(l, "home_markets"), Tr(l, "home_markets_text")) +
                        "<div class=\"row\">" + Link(Keep(req, "/tovrapcstatic/how_to_trade.html"), Tr(l, "home_start")) +
                        Link(Keep(req, "/pages/help"), Tr(l, "page_help")) + "</div>"));
  });
  // Where the update dialog's download button leads.
  server.Get("/pages/download", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    Serve(res, Page(req, Tr(l, "page_download"), "<div class=\"card\">" + Escape(Tr(l, "download_text")) + "</div>"));
  });
  // Quick trade's rules, as its orders are settled (RoutesQuickTrade.cpp).
  server.Get("/tovrapcstatic/pc_rule/quick_rules.html", [&state](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    int minutes = 0;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      minutes = std::max(1, state.quickExpirySeconds / 60);
    }
    const std::string m = std::to_string(minutes);
    Serve(res, Page(req, Tr(l, "page_quick_rules"),
                    Card(Tr(l, "quick_rules_stake"), Tr(l, "quick_rules_stake_text")) +
                        Card(Tr(l, "quick_rules_levels"), Tr(l, "quick_rules_levels_text")) +
                        Card(Tr(l, "quick_rules_expiry", {m}), Tr(l, "quick_rules_expiry_text", {m})) +
                        Card(Tr(l, "quick_rules_demo"), Tr(l, "quick_rules_demo_text"))));
  });
  // The check-in's rules, in the small dialog the check-in pop-up opens.
  server.Get("/tovrapcstatic/pc_rule/Check_rules.html", [](const httplib::Request& req, httplib::Response& res) {
    const Lang l = PageLang(req);
    Serve(res, Page(req, Tr(l, "page_check_in_rules"),
                    "<div class=\"card\"><p>" + Escape(Tr(l, "check_in_rules_daily")) + "</p><p>" +
                        Escape(Tr(l, "check_in_rules_streak")) + "</p><p>" + Escape(Tr(l, "check_in_rules_missed")) +
                        "</p></div>"));
  });

  // A page that reports what it was loaded with; it can leave for another host and report again.
  server.Get("/pages/bridge", [](const httplib::Request& req, httplib::Response& res) {
    Serve(res, Page(req, "Bridge",
                    "<div class=\"card\" id=\"where\"></div>"
                    "<div class=\"row\"><button onclick=\"closePage()\">Close</button></div>",
                    "document.getElementById('where').textContent=location.href;"
                    "send({type:'ready', data:{href:location.href, title:document.title}});"
                    "window.js_winFinish=function(){ return window.keepOpen ? JSON.stringify({data:{close:1}}) : undefined; };"
                    "window.leave=function(url){ location.href=url; return 'leaving'; };"));
  });
}

}  // namespace broker
