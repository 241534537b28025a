// A price alert on a real display: set from the chart head a little above the price, it fires
// when the stand-in's market gets there, and its notice comes up on the screen.
#include <algorithm>

#include "DesktopRoadEnv.h"
#include "tools/broker/BrokerState.h"

namespace e2e {
namespace {

class DesktopAlarm : public DesktopRoadEnv {
 protected:
  // The stand-in's alert of this pid, or null.
  static const broker::BrokerState::Alert* Alert(broker::BrokerState& s, int pid) {
    auto it = std::find_if(s.alerts.begin(), s.alerts.end(), [&](const auto& a) { return a.pid == pid; });
    return it == s.alerts.end() ? nullptr : &*it;
  }
};

TEST_F(DesktopAlarm, AnAlertSetFromTheChartAboveThePriceFiresWhenTheMarketGetsThere) {
  pid_t program = 0;
  const XWindow main = StartSignedIn(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Painted(main));

  // The chart shows the first favourite; its alert button opens the alert panel. The button
  // does nothing before the chart has a product: the trader clicks once its bars are there.
  ASSERT_TRUE(ChartShowsBars(main)) << "no bars on the chart";
  std::string code;
  broker_->WithApiState([&](broker::BrokerState& s) { code = s.favorites.front(); });
  const XWindow panel =
      OpenByClick([&] { return ClickElement(main, "LAYOUT:XML_MAIN_WND", "x_alarm"); }, "Price alerts", 400, WaitLimit());
  ASSERT_NE(panel.id, 0u) << "the alert button opened no alert panel, or it was never drawn";
  Capture(panel, "alert-panel");

  // A bid alert ten moves above the price; the price box has the keyboard once the editor is up.
  ASSERT_TRUE(ClickElement(panel, "LAYOUT:XML_MARKET_ALERT", "btn_add"));
  int pid = 0, fired = 0;
  std::int64_t target = 0, step = 0;
  std::string price;
  broker_->WithApiState([&](broker::BrokerState& s) {
    const broker::Instrument* in = s.market.Find(code);
    step = in->stepPoints;
    target = s.market.GetQuote(code)->bid + 10 * step;
    price = broker::Market::Format(target, in->digits);
    pid = s.nextAlertPid;
    fired = s.alertsFired;
  });
  ASSERT_TRUE(Type(price));
  Capture(panel, "alert-typed");
  ASSERT_TRUE(ClickIn(panel, ElementRect("LAYOUT:XML_MARKET_ALERT", "btn_save", panel.width, panel.height,
                                         {"wnd_edit_alarm"})));
  bool stored = false;
  ASSERT_TRUE(WaitFor([&] {
    broker_->WithApiState([&](broker::BrokerState& s) {
      const broker::BrokerState::Alert* a = Alert(s, pid);
      // Seen by a tick of the market at least once, so the next ones can tell a crossing.
      stored = a && a->price == price && a->code == code && a->lastPoints >= 0;
    });
    return stored;
  }, WaitLimit())) << "the stand-in holds no alert at " << price;
  Capture(panel, "alert-saved");
  Capture(main, "alert-on-the-chart");

  // The market climbs past the alert: it fires once, leaves the broker's list, and its notice shows.
  broker_->WithApiState([&](broker::BrokerState& s) { s.market.SetBid(code, target + 2 * step); });
  bool gone = false;
  ASSERT_TRUE(WaitFor([&] {
    broker_->WithApiState([&](broker::BrokerState& s) { gone = !Alert(s, pid) && s.alertsFired > fired; });
    return gone;
  }, WaitLimit())) << "the alert did not fire";
  const XWindow notice = WaitForWindow("Notices", 200, WaitLimit());
  ASSERT_NE(notice.id, 0u) << "no notice of the fired alert on the display";
  Capture(notice, "alert-fired-notice");
  Capture(main, "alert-gone-from-the-chart");

  QuitBySigningOut(main, program);
}

}  // namespace
}  // namespace e2e
