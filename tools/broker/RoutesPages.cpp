// Web pages of the broker, served over plain HTTP on the API port for the embedded web views.
// They talk to the client the way the broker's own pages do: window.mbQuery(customMsg, json)
// for page messages ({"type":"openNewTab"}, {"data":{"close":0}}), window.js_winFinish() asked
// before a web dialog closes, window.js_winShowPopWnd() when a tab's page is shown, and
// "zerkit://" links for in-app commands. "theme=0" gives the light look, anything else the dark.
#include <httplib.h>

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
  return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + Escape(title) +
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

namespace {

std::string Origin(const httplib::Request& req) {
  const std::string host = req.get_header_value("Host");
  return "http://" + (host.empty() ? std::string("127.0.0.1") : host);
}

}  // namespace

void AddPageRoutes(httplib::Server& server, BrokerState& state) {
  AddAccountPages(server, state);
  AddQuotePages(server);
  AddWalletPages(server, state);
  AddMessagePages(server, state);

  server.Get("/pages/help", [](const httplib::Request& req, httplib::Response& res) {
    Serve(res, Page(req, "Help centre",
                    "<div class=\"card\"><b>How do I place an order?</b><p class=\"muted\">Choose a symbol, pick Buy or "
                    "Sell, set the volume and press Place order. Stop-loss and take-profit are optional.</p></div>"
                    "<div class=\"card\"><b>When is the market open?</b><p class=\"muted\">Currency pairs trade from "
                    "Monday 00:05 to Friday 23:55 server time; crypto pairs every day.</p></div>"
                    "<div class=\"card\"><b>Need a person?</b><p class=\"muted\">Our support answers within minutes.</p>"
                    "<a class=\"btn\" href=\"zerkit://customerService\">Contact support</a></div>"));
  });

  server.Get("/pages/support", [](const httplib::Request& req, httplib::Response& res) {
    Serve(res, Page(req, "Customer service",
                    "<div class=\"card\"><b>Chat with us</b><p class=\"muted\">An agent answers within minutes, "
                    "around the clock on trading days.</p><button onclick=\"document.getElementById('chat')"
                    ".style.display='block'\">Start a chat</button></div>"
                    "<div class=\"card\" id=\"chat\" style=\"display:none\">Hello! How can we help you today?</div>"
                    "<div class=\"card\"><b>E-mail</b><p class=\"muted\">support@example.com &middot; answered "
                    "within one working day.</p></div>"));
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
    const std::string origin = Origin(req);
    std::string goldFee;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      goldFee = GoldFeeFrom(state.book);
    }
    Serve(res, Page(req, "News",
                    "<div class=\"row\">"
                    "<div class=\"slide\" style=\"background:#2962FF\" onclick=\"location.href='zerkit://welfareCenter?url=" +
                        origin + "/pages/trading-week'\">Trading week: gold fees from " + goldFee + "</div>"
                    "<div class=\"slide\" style=\"background:#22AB94\" onclick=\"location.href='zerkit://webView?" +
                        origin + "/pages/help'\">New here? Read the guide</div>"
                    "<div class=\"slide\" style=\"background:#F7A600\" onclick=\"location.href='zerkit://mission?taskType=1'\">"
                    "Daily tasks: earn vouchers</div></div>",
                    {}, true));
  });

  // Pages of a few cards each: the quick-entry strip's web entries, the copy-trading banner.
  struct Card {
    const char* title;
    const char* text;
  };
  struct CardPage {
    const char* path;
    const char* title;
    std::vector<Card> cards;
  };
  static const CardPage cardPages[] = {
      {"/pages/calendar",
       "Economic calendar",
       {{"Non-farm payrolls (USD)", "Friday 13:30 &middot; high impact &middot; previous 175K"},
        {"Interest rate decision (EUR)", "Thursday 13:15 &middot; high impact &middot; previous 4.50%"},
        {"Consumer prices (GBP)", "Wednesday 07:00 &middot; medium impact &middot; previous 2.3%"}}},
      {"/pages/academy",
       "Trading academy",
       {{"Your first order", "Market and pending orders, volume and what the margin is for."},
        {"Protect a position", "Stop-loss and take-profit, set by price or by points."},
        {"Reading a chart", "Candles, periods and the moving average."}}},
      // The copy-trading page's banner, 280 pixels wide beside the copy orders: what copying is for
      // a trader who copies, what it brings for one whom others copy.
      {"/tovrapcstatic/rechargebanner/learn.html",
       "Copy trading",
       {{"Follow a master", "Pick a copy order and press Copy: the same trade opens on your account."},
        {"Your own size", "You choose the volume of each copy; your margin pays for it."},
        {"Close any time", "A copied position is yours: close it from the positions list whenever you like."}}},
      {"/tovrapcstatic/rechargebanner/master_trader.html",
       "Master trader",
       {{"Traders copy you", "Every order you open is listed for others to copy."},
        {"Earn on copies", "A share of each copier's profit goes to your account."},
        {"Keep it steady", "Orders with a stop-loss are copied most."}}},
  };
  for (const CardPage& page : cardPages) {
    server.Get(page.path, [&page](const httplib::Request& req, httplib::Response& res) {
      std::string body;
      for (const Card& c : page.cards)
        body += std::string("<div class=\"card\"><b>") + c.title + "</b><p class=\"muted\">" + c.text + "</p></div>";
      Serve(res, Page(req, page.title, body));
    });
  }

  // What the banner's trading week offers, in a welfare tab of its own name.
  server.Get("/pages/trading-week", [&state](const httplib::Request& req, httplib::Response& res) {
    std::string goldFee;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      goldFee = GoldFeeFrom(state.book);
    }
    Serve(res, Page(req, "Trading week",
                    "<div class=\"card\"><b>Gold fees from " + goldFee + "</b><p class=\"muted\">The smallest XAUUSD "
                    "order pays a fee of " + goldFee + ".</p><a class=\"btn\" href=\"zerkit://trade\">Trade now</a></div>"));
  });

  server.Get("/pages/benefit", [&state](const httplib::Request& req, httplib::Response& res) {
    const std::string origin = Origin(req);
    std::string terms;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      terms = DepositBonusTerms(state);
    }
    Serve(res, Page(req, "Welfare centre",
                    "<div class=\"card\"><b>Check in every day</b><p class=\"muted\">Seven days in a row give a $5 "
                    "voucher.</p><a class=\"btn\" href=\"zerkit://sign\">Check in</a></div>"
                    "<div class=\"card\"><b>Deposit bonus</b><p class=\"muted\">" + Escape(terms) +
                        "</p><button onclick=\"openTab('" + origin + "/pages/deposit')\">Deposit now</button></div>"
                    "<div class=\"card\" id=\"popup\" style=\"display:none\"><b>Welcome back!</b></div>",
                    "window.js_winShowPopWnd=function(){ document.getElementById('popup').style.display='block'; };"));
  });

  // The broker's web sign-in page: "#/?logintype=1" Google, "#/?logintype=2" Facebook. It opens
  // the provider's page in a new window, takes the e-mail address the provider vouches for,
  // signs in with the broker and hands the client the account ({"type":"oauthLogin"}).
  server.Get("/tovrapcstatic/authlogin/index.html", [](const httplib::Request& req, httplib::Response& res) {
    Serve(res, Page(req, "Sign in",
                    "<p class=\"muted\" id=\"intro\"></p>"
                    "<div class=\"row\"><button id=\"go\" onclick=\"start()\"></button></div>"
                    "<div class=\"card\" id=\"state\" style=\"display:none\"></div>",
                    "var google = location.hash.indexOf('logintype=2') < 0;"
                    "var name = google ? 'Google' : 'Facebook';"
                    "document.getElementById('intro').textContent = 'Continue with your ' + name + ' account.';"
                    "document.getElementById('go').textContent = 'Sign in with ' + name;"
                    "function show(t){ var s=document.getElementById('state'); s.style.display='block'; s.textContent=t; }"
                    "function start(){ window.open(location.origin + (google ? '/o/oauth2/auth?client_id=dravik'"
                    "  : '/facebook/dialog/oauth?client_id=dravik'), 'provider'); }"
                    "window.addEventListener('message', function(e){"
                    "  if (!e.data || !e.data.email) return;"
                    "  show('Signing in as ' + e.data.email + '…');"
                    "  fetch(location.pathname.replace('index.html', '') + 'api/user/' + (google ? 'google' : 'facebook') + '/login',"
                    "    {method:'POST', headers:{'Content-Type':'application/json'}, body:JSON.stringify({email:e.data.email})})"
                    "  .then(function(r){ return r.json(); })"
                    "  .then(function(r){"
                    "    if (!r.success) { show(r.errorInfo); return; }"
                    "    send({type:'oauthLogin', data:{userinfo:r.data.userinfo, isNew:r.data.isNew}});"
                    "  }).catch(function(){ show('Network Error'); });"
                    "});"));
  });
  // The stand-in's provider pages: the user confirms an e-mail address, which goes back to the
  // page that opened this one.
  auto provider = [](const char* name) {
    return [name](const httplib::Request& req, httplib::Response& res) {
      Serve(res, Page(req, std::string(name) + " sign-in",
                      "<p class=\"muted\">Dravik Speed wants to know your e-mail address.</p>"
                      "<div class=\"card\"><input id=\"email\" value=\"trader@example.com\" "
                      "style=\"width:260px;padding:6px\"></div>"
                      "<div class=\"row\"><button onclick=\"allow()\">Allow</button>"
                      "<button class=\"ghost\" onclick=\"window.close()\">Deny</button></div>",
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
      {"/tovrapcstatic/how_to_trade.html", "/pages/academy"},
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
  // The site's plain pages: a title and a body each.
  static const struct {
    const char* path;
    const char* title;
    const char* body;
  } sitePages[] = {
      {"/tovrapcstatic/withdraw.html", "Withdraw",
       "<p class=\"muted\">Withdrawals reach the card you deposited with within one working day.</p>"
       "<div class=\"card\">Available to withdraw: the free margin of your account.</div>"
       "<div class=\"row\"><button onclick=\"closePage()\">Done</button></div>"},
      {"/tovrapcstatic/vip.html", "VIP club",
       "<div class=\"card\"><b>Silver</b><p class=\"muted\">From $1,000 traded a month: 10% off fees.</p></div>"
       "<div class=\"card\"><b>Gold</b><p class=\"muted\">From $10,000 traded a month: 20% off fees and a "
       "personal manager.</p></div>"},
      {"/activity/withdraw/banner/Asset_guarantee.html", "Asset protection",
       "<div class=\"card\"><b>Segregated accounts</b><p class=\"muted\">Client money is held apart from the "
       "company's own, at tier-one banks.</p></div>"
       "<div class=\"card\"><b>Negative balance protection</b><p class=\"muted\">A fast market never takes your "
       "account below zero.</p></div>"},
      {"/feedback", "Feedback",
       "<p class=\"muted\">Tell us what to make better.</p>"
       "<div class=\"card\"><textarea style=\"width:100%;height:90px\"></textarea></div>"
       "<div class=\"row\"><button onclick=\"closePage()\">Send</button></div>"},
      {"/reset", "Reset your password",
       "<p class=\"muted\">Enter the e-mail address of your account; we send you a link.</p>"
       "<div class=\"card\"><input style=\"width:260px;padding:6px\" placeholder=\"e-mail\"></div>"},
  };
  for (const auto& page : sitePages) {
    server.Get(page.path, [&page](const httplib::Request& req, httplib::Response& res) {
      Serve(res, Page(req, page.title, page.body));
    });
  }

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
