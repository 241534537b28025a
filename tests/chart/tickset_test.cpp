// Live ticks write only the bars they change into the set the indicators are calculated over;
// the lines that come back must be those of the same bars handed in whole.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/chart/ChartFixture.h"

namespace {

using charttest::ChartTest;

// Every line of both panes at every bar; a missing value is kept as such.
using Lines = std::map<std::string, std::vector<std::pair<bool, double>>>;

Lines ReadLines(chart::CBlockKLine* block, int bars) {
  const std::vector<std::pair<int, std::vector<std::string>>> panes = {
      {0, {"MA1", "MA2", "MA3", "MA4", "MA5", "MA6"}}, {1, {"DIFF", "DEA", "MACD"}}};
  Lines lines;
  for (const auto& [pane, names] : panes)
    for (const std::string& name : names)
      for (int i = 0; i < bars; ++i) {
        double v = 0;
        const bool has = block->GetPanes()[pane]->GetOutputValue(name, i, &v);
        lines[name].emplace_back(has, has ? v : 0.0);
      }
  return lines;
}

class TickSet : public ChartTest {
 protected:
  // A quote `seconds` after the start of the newest bar.
  void Tick(int64_t seconds, double bid) {
    const int64_t t = Context()->GetBars().back().start + seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", bid);
    goods_->SetValue(text, GoodsFieldId::kBid);
    goods_->SetQuoteTime(t);
    Context()->OnQuote(goods_);
    WaitForIndicators();
  }
  uint64_t FullBuilds() {
    uint64_t n = 0;
    for (chart::CChartEx* p : block_->GetPanes()) n += p->GetFullBuildCount();
    return n;
  }
};

TEST_F(TickSet, TicksGiveTheLinesOfTheSameBarsHandedInWhole) {
  struct Step {
    int64_t seconds;   // after the newest bar's start; <0: a history reload instead
    double bid;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool rebuilds;
  } cases[] = {
      {"ticks inside the newest bar", {{10, 1.1150}, {20, 1.0800}, {59, 1.0950}}, false},
      {"a tick that opens the next bar", {{60, 1.1200}}, false},
      {"a tick after a gap of several bars", {{60 * 6 + 5, 1.0700}}, false},
      {"new bars and ticks in them, in turn", {{30, 1.1000}, {61, 1.1010}, {10, 1.1300}, {75, 1.0900}, {1, 1.0910}},
       false},
      {"a history reload, then a tick", {{-1, 1.2000}, {65, 1.2100}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(charttest::WaveBars(300));
    const uint64_t builds = FullBuilds();
    for (const Step& s : c.steps) {
      if (s.seconds < 0) {
        Context()->SetBars(charttest::WaveBars(280, 1765600000, s.bid));
        WaitForIndicators();
      } else {
        Tick(s.seconds, s.bid);
      }
    }
    if (c.rebuilds)
      EXPECT_GT(FullBuilds(), builds) << "replaced bars are built anew";
    else
      EXPECT_EQ(FullBuilds(), builds) << "a tick rebuilt the bar set";
    const std::vector<KData> bars = Context()->GetBars();
    const int n = static_cast<int>(bars.size());
    const Lines ticked = ReadLines(block_.get(), n);

    Open(bars);
    const Lines whole = ReadLines(block_.get(), n);
    for (const auto& [name, values] : whole) {
      ASSERT_EQ(ticked.at(name).size(), values.size()) << name;
      int differing = 0, first = -1;
      for (size_t i = 0; i < values.size(); ++i)
        if (ticked.at(name)[i] != values[i] && differing++ == 0) first = static_cast<int>(i);
      EXPECT_EQ(differing, 0) << name << " differs from bar " << first << " of " << n;
      EXPECT_TRUE(values.back().first) << name << " has a value at the newest bar";
    }
  }
}

}  // namespace
