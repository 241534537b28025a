/*
 * Draws a compact candle chart in two stages. Cached bars and live quotes change the bars, the
 * price range and the time labels on the user-interface thread; RenderAsync then copies that state
 * into a Snapshot, and a pool thread draws grid and candles into a fresh buffer. The worker swaps
 * the buffer in under the lock of Shared and posts WM_KCHART_REDRAW, and OnPaint copies it out,
 * adding texts and crosshair itself. Both stages map prices and bars to pixels with the same
 * formulas, so a change to one set must be made in the other.
 */
#include "chartwnd/SKChart.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

#include "base/AppMessages.h"
#include "chart/ChartColors.h"
#include "chartwnd/ChartPaint.h"
#include "net/XNetClient.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/Message.h"
#include "platform/win/ThreadPool.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/CKLineCache.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"

namespace kchart {

// Chooses grid steps of 1, 2 or 5 times a power of ten. With height 400 and range 0.13 the raw
// step is 0.0013, so minor becomes 0.002, about 6 pixels. Four of those come nearest to 24 pixels,
// and the next ladder step that is a whole multiple is 0.01: major 0.01, multiplier 5. On false
// the grid keeps its old values.
bool ComputeGrid(int height, double& minY, double& maxY, Grid* grid) {
  if (height <= 0) return false;
  double ladder[3] = {1e-8, 2e-8, 5e-8};
  double range = std::fabs(maxY - minY);
  // A flat range is widened in the caller's own variables, so later divisions by maxY - minY have
  // something to divide by.
  if (range < 2e-8) {
    range = 2e-8;
    maxY += 1e-8;
    minY -= 1e-8;
  }
  // An infinite or NaN step would never be passed by the ladder, and the loop below would not end.
  if (!std::isfinite(maxY) || !std::isfinite(minY) || !std::isfinite(range)) return false;
  int n = height / 4;
  if (n == 0) n = 1;
  // Taking the first step above range / n keeps minor lines at least 4 pixels apart once the
  // height is 4 or more.
  double minor = range / n;
  int at = 0;
  for (;;) {
    while (at < 3 && !(ladder[at] > minor)) ++at;
    if (at < 3) break;
    for (double& v : ladder) v *= 10;
    at = 0;
  }
  minor = ladder[at];
  const double px = height / (range / minor);
  if (static_cast<int>(range / minor + 0.5) == 0) return false;
  int multiplier = std::max(1, static_cast<int>(24 / px + 0.5));
  double major = multiplier * minor;
  // Up the ladder from where the minor step stopped until the major step is a whole multiple.
  for (int guard = 0; guard < 64; ++guard) {
    const double v = ladder[at];
    if (v >= major) {
      major = v;
      multiplier = static_cast<int>(v / minor + 0.5);
      // 0.005 over a minor step of 0.002 is 2.5, not whole, so the search goes on to 0.01. The
      // tolerance absorbs rounding in the division.
      if (std::fabs(multiplier - v / minor) < 1e-6) break;
    }
    if (++at == 3) {
      for (double& l : ladder) l *= 10;
      at = 0;
    }
  }
  grid->minor = minor;
  grid->major = major;
  grid->multiplier = multiplier;
  return true;
}

// Takes the decimals from the grid step so that neighbouring lines read differently: 0.005 gives
// three, 0.5 gives one, 5 gives none. Five is the most, also for a step of 0.
const char* PriceFormat(double s) {
  if (s <= 0.0001) return "%.5f";
  if (s <= 0.001) return "%.4f";
  if (s <= 0.01) return "%.3f";
  if (s <= 0.1) return "%.2f";
  if (s <= 1) return "%.1f";
  return "%.0f";
}

// Extra bar slots that make candles narrower: 300 shown of 300 bars give 15, 100 of 100 give 6,
// 100 of 40 give 5.
int RightPadding(int shown, int bars) {
  if (shown > bars || shown / 20 >= 10) return shown / 20;
  return 6;
}

}  // namespace kchart

// What a render may touch: the finished buffer and the count, under the lock.
struct SKChart::Shared {
  // Guards both fields below. The control owns this block and a render holds it weakly, locking it
  // only to deliver, so a late render cannot write into a destroyed control.
  std::mutex mutex;
  std::unique_ptr<kit::GfxRenderTarget> buffer;
  int renders = 0;
};

namespace {

// One pool of two threads serves all controls and is built at the first render.
win::ThreadPool& RenderPool() {
  static win::ThreadPool pool(2);
  return pool;
}

// A render's own copy of everything it draws.
struct Snapshot {
  // Coordinates here, including those of plot and labels, count from the buffer's top-left corner,
  // not the host's.
  int width = 0, height = 0;
  kit::CRect plot;
  double minY = 0, maxY = 1, major = 0;
  int minX = 0, maxX = 0, shown = 0;
  std::vector<KData> bars;
  std::vector<kchart::TimeLabel> labels;
  kit::COLORREF background = 0, grid = 0, up = 0, down = 0;
};

// With a plot of height 200 at top 0 and a range of 1.0 to 1.2, the price 1.15 lands on y 50. The
// added 0.05 keeps a result a hair below a whole pixel from being cut to the one above.
int SnapY(const Snapshot& s, double v) {
  const int h = s.plot.Height();
  if (h <= 0 || s.maxY - s.minY < 1e-10) return (s.plot.top + s.plot.bottom) / 2;
  return static_cast<int>((s.maxY - v) / (s.maxY - s.minY) * h + 0.05 + s.plot.top);
}

// maxX is one past the last bar, so the last candle stays left of the edge: 100 bars on 800 pixels
// put bar 99 at 792.
int SnapX(const Snapshot& s, int i) {
  const int w = s.plot.Width();
  if (w <= 0 || s.maxX == s.minX) return s.plot.left;
  return s.plot.left + static_cast<int>(static_cast<double>(i - s.minX) / (s.maxX - s.minX) * w);
}

double BarWidth(const Snapshot& s) {
  int n = s.shown + kchart::RightPadding(s.shown, static_cast<int>(s.bars.size()));
  if (n == 0) n = 1;
  return static_cast<float>((s.plot.Width() - 2) * 1.0 / n);
}

void Render(const Snapshot& s, kit::IRenderTarget& rt) {
  // The whole buffer: the price strip at the right is never left with old pixels.
  rt.FillSolidRect(kit::CRect(0, 0, s.width, s.height), s.background);
  if (s.major > 1e-9 && s.maxY > s.minY) {
    for (double v = s.minY; v < s.maxY; v += s.major) {
      const int y = SnapY(s, v);
      rt.DrawLine({s.plot.left, y}, {s.plot.right - 80, y}, s.grid, 1, kit::PS_DOT);
    }
    for (const kchart::TimeLabel& l : s.labels)
      rt.DrawLine({l.x, s.plot.top}, {l.x, s.plot.bottom - 24}, s.grid, 1, l.style == 3 ? kit::PS_DASHDOT : kit::PS_DOT);
  }
  // For 100 bars on 800 pixels the slot is 798 / 106, about 7.5, so hw is 2 and a body is 5 pixels
  // wide.
  const int hw = static_cast<int>(BarWidth(s) / 2.75);
  for (size_t i = 0; i < s.bars.size(); ++i) {
    const int x = SnapX(s, static_cast<int>(i));
    if (x + hw > s.plot.right) break;
    const KData& b = s.bars[i];
    const double prev = i > 0 ? s.bars[i - 1].close : b.open;
    // A bar that closes where it opened takes its colour from the previous close: falling if that
    // was higher, otherwise rising. The first bar has no predecessor and counts as rising.
    const bool falls = b.open > b.close || (b.open == b.close && prev > b.close);
    const kit::COLORREF c = falls ? s.down : s.up;
    const int yO = SnapY(s, b.open), yH = SnapY(s, b.high), yL = SnapY(s, b.low), yC = SnapY(s, b.close);
    // The added 1 keeps a body visible when open and close share a pixel. The wicks run from open
    // to high and from close to low; where they cross the body they share its colour.
    rt.FillSolidRect(kit::CRect(x - hw, std::min(yO, yC), x + hw + 1, std::max(yO, yC) + 1), c);
    rt.FillSolidRect(kit::CRect(x, std::min(yO, yH), x + 1, std::max(yO, yH)), c);
    rt.FillSolidRect(kit::CRect(x, std::min(yC, yL), x + 1, std::max(yC, yL)), c);
  }
}

kit::COLORREF Opaque(gfx::COLORREF c) { return (c & 0x00FFFFFFu) | 0xFF000000u; }

}  // namespace

SKChart::SKChart() : shared_(std::make_shared<Shared>()) {}

// Dropping the flag first lets pending renders see that the control is going before its other
// members are destroyed.
SKChart::~SKChart() { flag_.reset(); }

// Loaded prices and quotes only widen the range, so "miny" and "maxy" set the narrowest one. The
// index values accept hexadecimal with 0x, and a leading 0 means octal.
kit::HRESULT SKChart::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "miny") minY_ = std::atof(v.c_str());
  else if (n == "maxy") maxY_ = std::atof(v.c_str());
  else if (n == "minx") minX_ = static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
  else if (n == "maxx") maxX_ = static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
  else return SWindow::OnAttribute(n, v, loading);
  return kit::S_FALSE;
}

int SKChart::RenderCount() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->renders;
}

kit::CRect SKChart::GetPlotRect() const {
  kit::CRect r = GetWindowRect();
  r.right -= 75;
  return r;
}

int SKChart::ValueToY(double v) const {
  const kit::CRect p = GetPlotRect();
  if (p.IsRectEmpty() || maxY_ - minY_ < 1e-10) return (p.top + p.bottom) / 2;
  return static_cast<int>((maxY_ - v) / (maxY_ - minY_) * p.Height() + 0.05 + p.top);
}

double SKChart::YToValue(int y) const {
  const kit::CRect p = GetPlotRect();
  if (p.IsRectEmpty() || maxY_ - minY_ < 1e-10) return (maxY_ + minY_) / 2;
  return maxY_ - (maxY_ - minY_) * (y - p.top) / p.Height();
}

int SKChart::IndexToX(int i) const {
  const kit::CRect p = GetPlotRect();
  if (p.Width() <= 0 || maxX_ == minX_) return p.left;
  return p.left + static_cast<int>(static_cast<double>(i - minX_) / (maxX_ - minX_) * p.Width());
}

int SKChart::XToIndex(int x) const {
  const kit::CRect p = GetPlotRect();
  if (p.Width() <= 0) return p.left;
  return (maxX_ - minX_) * (x - p.left) / p.Width() + minX_;
}

// Loads and subscribes on each change from hidden to shown, not on repeated notices of the same
// state.
void SKChart::OnVisibilityChanged() {
  const bool shown = IsVisible(true);
  if (shown && !wasShown_) Init();
  wasShown_ = shown;
}

void SKChart::OnColorizeOrThemeChanged() {
  SWindow::OnColorizeOrThemeChanged();
  chart::ChartColors::Get().Reload();
  RenderAsync();
}

void SKChart::Init() {
  goods_ = CGoodsManagerNew::GetInstance().FindGoodsA(code_);
  LoadAndScale();
  flag_ = std::make_shared<nbase::WeakFlag>();
  // The bars already cached were loaded above; this callback loads them again and rebuilds
  // everything from the cache.
  CKLineCache::GetInstance().RequestKLine(code_, period_, flag_, [this] { LoadAndScale(); });
  XNetClient::GetInstance().Subscribe(code_, flag_, [this] { OnQuote(); });
}

void SKChart::LoadAndScale() {
  bars_.clear();
  CKLineCache::GetInstance().LoadBars(code_, period_, bars_);
  bool changed = false;
  if (!bars_.empty()) {
    double lo = bars_[0].low, hi = bars_[0].high;
    for (const KData& b : bars_) {
      lo = std::min({lo, b.open, b.high, b.low, b.close});
      hi = std::max({hi, b.open, b.high, b.low, b.close});
    }
    if (minY_ > lo) minY_ = lo, changed = true;
    if (hi > maxY_) maxY_ = hi, changed = true;
  }
  // Indices run from minX_ up to but not including maxX_. They must be set before BuildTimeLabels,
  // which turns indices into positions.
  minX_ = 0;
  maxX_ = shown_ = static_cast<int>(bars_.size());
  if (changed) kchart::ComputeGrid(GetPlotRect().Height(), minY_, maxY_, &grid_);
  BuildTimeLabels();
  RenderAsync();
}

void SKChart::OnQuote() {
  if (bars_.empty() || !goods_) return;
  KData& last = bars_.back();
  const int64_t q = goods_->quoteTime;
  const double p = goods_->GetValue(GoodsFieldId::kBid);
  // Bar times above 1e12 are taken as milliseconds: 1700000000000 becomes 1700000000, comparable
  // with the quote's seconds. The stored bar keeps its own unit.
  const int64_t lastEnd = last.end > 1000000000000LL ? last.end / 1000 : last.end;
  if (q < lastEnd) {
    last.close = p;
    if (p > last.high) last.high = p;
    if (last.low > p) last.low = p;
  } else {
    KData bar;
    bar.decimals = goods_->GetDecimals();
    // A quote at or past the last bar's end opens a new bar there. At exactly the end it spans
    // 86400 seconds; for a later quote it ends 86400 seconds after the local midnight that began
    // the quote's day.
    bar.start = lastEnd;
    bar.open = bar.high = bar.low = bar.close = p;
    bar.end = lastEnd + 86400;
    if (q > lastEnd) {
      time_t t = static_cast<time_t>(q);
      std::tm tm{};
      localtime_r(&t, &tm);
      tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
      bar.end = static_cast<int64_t>(mktime(&tm)) + 86400;
    }
    // Must be read before push_back, which may move the bars and leave the reference last
    // dangling.
    bar.prevClose = last.close;
    bars_.push_back(bar);
  }
  bool changed = false;
  if (minY_ > p) minY_ = p, changed = true;
  if (p > maxY_) maxY_ = p, changed = true;
  minX_ = 0;
  maxX_ = shown_ = static_cast<int>(bars_.size());
  if (changed) kchart::ComputeGrid(GetPlotRect().Height(), minY_, maxY_, &grid_);
  BuildTimeLabels();
  RenderAsync();
}

// Places labels from left to right in host coordinates. Below period 8 a new day gets a date and
// other bars get a time on the half hour; from 8 up a new year gets month/year and a new month its
// number. nextFree is the first x where another text fits.
void SKChart::BuildTimeLabels() {
  labels_.clear();
  const kit::CRect p = GetPlotRect();
  int nextFree = 0, lastDay = -1, lastHourMinute = -1, lastYear = 0, lastMonth = 0;
  for (int i = minX_; i < maxX_; ++i) {
    // maxX_ can still hold the "maxx" attribute while no bars are loaded.
    if (i >= static_cast<int>(bars_.size())) continue;
    int64_t t = bars_[static_cast<size_t>(i)].start;
    if (t > 1000000000000LL) t /= 1000;
    if (t <= 0) continue;
    const int x = IndexToX(i);
    if (x > p.right) break;
    time_t tt = static_cast<time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    wchar_t text[32] = {0};
    int gap = 2, style = 2;
    bool add = false;
    if (period_ < 8) {
      if (tm.tm_mday != lastDay && x >= p.left) {
        // lastDay is left alone when there is no room, so the next bar of that day tries again for
        // the date.
        if (nextFree > x) continue;
        std::swprintf(text, 32, L"%02d/%d", tm.tm_mday, tm.tm_mon + 1);
        style = 3;
        add = true;
        lastDay = tm.tm_mday;
        lastHourMinute = -1;
      } else {
        const int hm = tm.tm_hour * 100 + tm.tm_min;
        if (tm.tm_min % 30 != 0 || hm == lastHourMinute || x < p.left || nextFree > x) continue;
        std::swprintf(text, 32, L"%d:%02d", tm.tm_hour, tm.tm_min);
        add = true;
        lastHourMinute = hm;
      }
    } else if (tm.tm_year + 1900 != lastYear && x >= p.left) {
      if (nextFree > x) continue;
      std::swprintf(text, 32, L"%d/%d", tm.tm_mon + 1, tm.tm_year + 1900);
      style = 3;
      gap = 4;
      add = true;
      lastYear = tm.tm_year + 1900;
      lastMonth = tm.tm_mon + 1;
    } else if (tm.tm_mon + 1 != lastMonth && x >= p.left) {
      if (nextFree > x) continue;
      std::swprintf(text, 32, L"%d", tm.tm_mon + 1);
      add = true;
      lastYear = tm.tm_year + 1900;
      lastMonth = tm.tm_mon + 1;
    }
    if (!add) continue;
    const std::wstring label(text);
    // "10:30" at x 100 reserves 5 * 12 + 4 + 2 pixels, so the next label may start at 166.
    nextFree = x + static_cast<int>(label.size()) * 12 + 4 + gap;
    labels_.push_back({x, t, style, label});
    // With 100 bars on 800 pixels from x 0, 166 maps to index 20, and the loop goes on with bar 21
    // at x 168. A day or month that starts among the skipped bars is still noticed there, since
    // the last values have not changed.
    const int j = XToIndex(nextFree);
    if (i < j) i = j;  // the loop's step moves on to j + 1
  }
}

// Everything the worker needs is copied, because bars_ and labels_ may change here while it draws.
void SKChart::RenderAsync() {
  kit::SHostWnd* host = GetHostWnd();
  const kit::CRect r = GetWindowRect();
  if (r.IsRectEmpty()) return;
  Snapshot s;
  s.width = r.Width();
  s.height = r.Height();
  s.plot = GetPlotRect();
  s.plot.OffsetRect(-r.left, -r.top);
  s.minY = minY_;
  s.maxY = maxY_;
  s.major = grid_.major;
  s.minX = minX_;
  s.maxX = maxX_;
  s.shown = shown_;
  s.bars = bars_;
  for (kchart::TimeLabel l : labels_) {
    l.x -= r.left;
    s.labels.push_back(l);
  }
  const chart::ChartColors& colors = chart::ChartColors::Get();
  s.background = chartwnd::ChartColor("x_background");
  s.grid = Opaque(colors.Color("line"));
  s.up = Opaque(colors.Up());
  s.down = Opaque(colors.Down());
  std::weak_ptr<Shared> shared = shared_;
  nbase::WeakFlagGuard alive = flag_;
  const win::HWND hwnd = host ? host->GetHwnd() : nullptr;
  // Serves only as an identity in the posted message; the worker never dereferences it.
  const auto self = reinterpret_cast<win::WPARAM>(this);
  RenderPool().enqueue([s = std::move(s), shared, alive, hwnd, self] {
    auto buffer = std::make_unique<kit::GfxRenderTarget>(kit::CSize(s.width, s.height));
    Render(s, *buffer);
    std::shared_ptr<Shared> target = shared.lock();
    if (!target || alive.expired()) return;
    {
      std::lock_guard<std::mutex> lock(target->mutex);
      target->buffer = std::move(buffer);
      ++target->renders;
    }
    if (hwnd) win::PostMessage(hwnd, WM_KCHART_REDRAW, self, 0);
  });
}

void SKChart::OnSize() {
  // Covers an element that is visible from its first layout and so gets no visibility change. The
  // grid and labels are redone on every resize because they depend on the plot's height and width.
  if (!wasShown_ && IsVisible(true)) {
    wasShown_ = true;
    Init();
  }
  kchart::ComputeGrid(GetPlotRect().Height(), minY_, maxY_, &grid_);
  BuildTimeLabels();
  RenderAsync();
}

void SKChart::OnPaint(kit::IRenderTarget* rt) {
  const kit::CRect r = GetWindowRect();
  {
    // The lock is held through the copy, since a worker may replace the buffer at any moment.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->buffer) rt->BitBlt(r, *shared_->buffer, {0, 0});
    else rt->FillSolidRect(r, chartwnd::ChartColor("x_background"));
  }
  // Texts are drawn here on the user-interface thread: the text engine is not shared with workers.
  const kit::CRect p = GetPlotRect();
  kit::FontDesc font = GetFont();
  font.size = 11;
  const kit::COLORREF text = chartwnd::ChartColor("x_color_line");
  if (grid_.major > 1e-9 && maxY_ > minY_) {
    char buf[64];
    // Steps through the same prices as the grid loop in Render, so each text is centred on its
    // line.
    for (double v = minY_; v < maxY_; v += grid_.major) {
      const int y = ValueToY(v);
      std::snprintf(buf, sizeof buf, kchart::PriceFormat(grid_.major), v);
      rt->DrawText(std::wstring(buf, buf + std::strlen(buf)), kit::CRect(p.right - 72, y - 12, r.right, y + 12),
                   kit::DT_LEFT | kit::DT_VCENTER | kit::DT_SINGLELINE, font, text);
    }
    for (const kchart::TimeLabel& l : labels_)
      rt->DrawText(l.text, kit::CRect(l.x + 2, p.bottom - 22, l.x + 80, p.bottom - 4), kit::DT_LEFT | kit::DT_SINGLELINE,
                   font, text);
  }
  if (!crosshair_) return;
  const kit::COLORREF cross = chartwnd::ChartColor("color_chart_cross_line");
  rt->DrawLine({mouse_.x, p.top + 1}, {mouse_.x, p.bottom - 1}, cross, 1, kit::PS_DASH);
  // Over the price strip only the vertical line is drawn; the horizontal line and the price tip
  // need the pointer inside the plot.
  if (!p.PtInRect(mouse_)) return;
  rt->DrawLine({p.left, mouse_.y}, {p.right - 1, mouse_.y}, cross, 1, kit::PS_DASH);
  const kit::CRect tip(p.right + 4, mouse_.y - 10, r.right - 4, mouse_.y + 10);
  rt->FillSolidRect(tip, chartwnd::ChartColor("color_price_tips_bg"));
  rt->DrawRectangle(tip, cross);
  char buf[64];
  std::snprintf(buf, sizeof buf, kchart::PriceFormat(grid_.major), YToValue(mouse_.y));
  rt->DrawText(std::wstring(buf, buf + std::strlen(buf)), tip, kit::DT_CENTER | kit::DT_VCENTER | kit::DT_SINGLELINE, font,
               chartwnd::ChartColor("x_text_normal"));
}

void SKChart::OnLButtonDown(kit::CPoint, unsigned) {
  crosshair_ = !crosshair_;
  Invalidate();
}

void SKChart::OnMouseMove(kit::CPoint pt, unsigned) {
  // Kept even while the crosshair is off, because a click switches it on at the last position seen
  // here.
  mouse_ = pt;
  if (crosshair_) Invalidate();
}
