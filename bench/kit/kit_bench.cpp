// Window kit costs: laying out and painting a window of 1,000 elements, and one scroll step of a
// multi-column list at 30, 1,000 and 100,000 rows (virtual rows: the step should cost the same).

#include <benchmark/benchmark.h>

#include <string>

#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/controls/SMCListView.h"

namespace {

using namespace kit;

// Each row holds 25 elements, so the 40 rows make the 1,000; the root comes on top of that count.
// Both layout benchmarks use this text, so a change here shifts both figures.
std::string ThousandElements() {
  // 40 rows x (1 row panel + 1 label + 20 cells + 2 buttons + 1 check) = 1,000 elements.
  std::string xml = R"(<SOUI size="1200,900"><root layout="vbox" colorBkgnd="#FFFFFF">)";
  for (int r = 0; r < 40; ++r) {
    xml += R"(<window height="22" layout="hbox" interval="2">)";
    xml += "<text width=\"80\">row " + std::to_string(r) + "</text>";
    for (int c = 0; c < 20; ++c) xml += R"(<text weight="1" colorText="#333333" align="right">1.2345</text>)";
    xml += R"(<button width="40" colorBkgnd="#2E62FF" colorText="#FFFFFF">Buy</button>)";
    xml += R"(<button width="40" colorBkgnd="#FA2B49" colorText="#FFFFFF">Sell</button>)";
    xml += R"(<check width="20"/></window>)";
  }
  return xml + "</root></SOUI>";
}

void BM_LayoutAndPaint1000(benchmark::State& state) {
  SHostWnd host;
  // The XML is loaded once, before the loop, so its parsing stays out of this figure.
  host.SetLayout(ThousandElements());
  int w = 1200;
  for (auto _ : state) {
    // A new width makes every element take a new place.
    w = w == 1200 ? 1199 : 1200;
    host.GetRoot()->Move(CRect(0, 0, w, 900));
    host.PaintAll();
  }
  // A fixed number, not a count taken from the window: keep it in step with ThousandElements().
  state.counters["elements"] = 1000;
}
BENCHMARK(BM_LayoutAndPaint1000)->Unit(benchmark::kMillisecond);

void BM_LoadLayoutAndPaint1000(benchmark::State& state) {
  std::string xml = ThousandElements();
  for (auto _ : state) {
    // The host lives for one iteration, so its construction and destruction are timed along with
    // the load, while building the XML string is not.
    SHostWnd host;
    host.SetLayout(xml);
    host.GetRoot()->Move(CRect(0, 0, 1200, 900));
    host.PaintAll();
  }
}
BENCHMARK(BM_LoadLayoutAndPaint1000)->Unit(benchmark::kMillisecond);

// Computes each row's texts from its position and the tick and stores no rows, so 100,000 rows
// take no more memory here than 30.
class Quotes : public SMcAdapterBase {
 public:
  explicit Quotes(int n) : m_n(n) {}
  int tick = 0;
  int getCount() override { return m_n; }
  void getView(int position, SItemPanel* pItem, const pugi::xml_node& xmlTemplate) override {
    // Must come before the lookups: the children they find by name are those the template
    // describes.
    InitPanel(pItem, xmlTemplate);
    pItem->FindChildByName("lb_symbol", 1)->SetWindowText(L"SYM" + std::to_wstring(position));
    // Bids run from 1000.25 to 1096.25. Row 100 shows 1003.25 at tick 0 and 1004.25 at tick 1;
    // neighbouring remainders of 97 always differ, so one tick changes every row.
    pItem->FindChildByName("lb_bid", 1)->SetWindowText(std::to_wstring(1000 + (position + tick) % 97) + L".25");
  }
  std::string GetColumnName(int iCol) const override {
    // Same order as the header's columns in the layouts below, and the same names as the
    // template's texts.
    static const char* const kCols[] = {"lb_symbol", "lb_bid", "lb_ask", "lb_high", "lb_low"};
    return iCol < 5 ? kCols[iCol] : "";
  }

 private:
  int m_n;
};

void BM_ScrollMcList(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  SHostWnd host;
  host.SetLayout(R"(<SOUI size="600,600"><root>
      <mclistview name="mclv" pos="0,0,-0,-0" headerHeight="24" itemHeight="20">
        <header><items><item width="120">Symbol</item><item width="100">Bid</item><item width="100">Ask</item>
          <item width="100">High</item><item width="100">Low</item></items></header>
        <template><text name="lb_symbol"/><text name="lb_bid"/><text name="lb_ask">1.0</text>
          <text name="lb_high">2.0</text><text name="lb_low">0.5</text></template>
      </mclistview></root></SOUI>)");
  host.GetRoot()->Move(CRect(0, 0, 600, 600));
  auto* list = host.FindChildByName2<SMCListView>("mclv");
  list->SetAdapter(std::make_shared<Quotes>(rows));
  host.PaintAll();
  // 576 is the window's 600 less the 24 of the header. 30 rows give 24, and 1,000 rows give
  // 19,424.
  const int maxPos = std::max(0, rows * 20 - 576);
  int pos = 0, dir = 20;
  for (auto _ : state) {
    // Turns round at either end. With 30 rows pos goes 0, 20, 0, 20. This needs a maxPos of at
    // least 20: 29 rows would give 4, and the turn at 0 would take pos to -20.
    if (pos + dir > maxPos || pos + dir < 0) dir = -dir;
    pos += dir;
    list->SetScrollPos(true, pos);
    host.UpdateWindowNow();
  }
  state.counters["panels"] = list->GetPanelCount();
  state.counters["paints/step"] = static_cast<double>(host.PaintCount()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScrollMcList)->Arg(30)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A price tick: every row's bid changes, the adapter says so, the list repaints.
void BM_TickMcList(benchmark::State& state) {
  SHostWnd host;
  host.SetLayout(R"(<SOUI size="600,600"><root>
      <mclistview name="mclv" pos="0,0,-0,-0" headerHeight="24" itemHeight="20">
        <header><items><item width="120">Symbol</item><item width="100">Bid</item><item width="100">Ask</item>
          <item width="100">High</item><item width="100">Low</item></items></header>
        <template><text name="lb_symbol"/><text name="lb_bid"/><text name="lb_ask">1.0</text>
          <text name="lb_high">2.0</text><text name="lb_low">0.5</text></template>
      </mclistview></root></SOUI>)");
  host.GetRoot()->Move(CRect(0, 0, 600, 600));
  auto* list = host.FindChildByName2<SMCListView>("mclv");
  // Kept as a Quotes pointer because the loop raises tick on the very adapter the list was given.
  auto quotes = std::make_shared<Quotes>(static_cast<int>(state.range(0)));
  list->SetAdapter(quotes);
  host.PaintAll();
  for (auto _ : state) {
    // The tick moves before the notification, so that rows bound in answer to it read the new
    // bids.
    ++quotes->tick;
    quotes->notifyDataSetChanged();
    host.UpdateWindowNow();
  }
}
BENCHMARK(BM_TickMcList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
