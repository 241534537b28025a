/*
 * Turns the mouse, key, toolbar and paint events of one chart into drawings that are placed,
 * selected, moved, deleted and saved. A press creates placing_ or points selector_ at a hit tool,
 * moves go to capture_, and a release moves a finished tool into tools_, which owns it from then
 * on. The pointers in capture_, hover_ and the selector's target own nothing, so they must be
 * cleared whenever a tool is destroyed. Loading takes two steps: ReloadForKey asks the store for
 * an instrument's drawings, and OnGoodsExtraData builds the tools from the text the store then
 * holds.
 */
#include "drawtool/CDrawToolManager.h"

#include <algorithm>

#include "base/JsonUtil.h"
#include "platform/kit/Text.h"
#include "drawtool/DrawToolCatalog.h"
#include "drawtool/DrawToolTheme.h"
#include "drawtool/DrawToolWindows.h"
#include "drawtool/tools/Marks.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"

namespace {

// A drawing set read from a file never holds more tools than a period may have.
constexpr size_t kMaxTools = CDrawToolData::kMaxToolsPerPeriod;

}  // namespace

CDrawToolManager::CDrawToolManager(IDrawToolsPanel* panel)
    : panel_(panel), selector_(std::make_unique<CSelectTool>()) {
  selector_->SetPanel(panel_);
  penColour_ = drawtheme::Color("x_def_drawtool_line_color");
  CDrawToolData::GetInstance()->AddListener(this);
}

CDrawToolManager::~CDrawToolManager() {
  ForgetDrawToolManager(this);
  RemoveTool(nullptr);
  CDrawToolData::GetInstance()->RemoveListener(this);
  // RemoveTool returns early when tools_ is empty, so a tool still being placed can survive it and
  // has to be forgotten here.
  if (placing_) ForgetDrawToolTarget(placing_.get());
}

// ---- keys, sets and files -----------------------------------------------------------------------

std::wstring CDrawToolManager::BuildDrawingKey() const {
  // Without a panel or a known instrument the key is empty. Code "ABC" with period "day" gives
  // "ABC.day".
  if (!panel_) return {};
  IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(panel_->GetGoodsId(), 0);
  if (!goods) return {};
  return kit::Utf8ToW(goods->GetCode()) + L"." + panel_->GetPeriodName();
}

void CDrawToolManager::LoadDrawings() {
  if (BuildDrawingKey() == drawingKey_) return;
  DropPlacement();
  ReloadForKey();
}

int CDrawToolManager::ReloadForKey() {
  CloseWindows();
  const std::wstring key = BuildDrawingKey();
  if (key == drawingKey_) return 0;
  // The tools are not built here. They arrive through OnGoodsExtraData, which compares against
  // instrumentCode_, drawingKey_, periodName_ and shownText_, so all four must be set before
  // LoadGoods is called below.
  CDrawToolData* store = CDrawToolData::GetInstance();
  // The instrument changes: the drawings saved since its load are written once more.
  if (saved_ && instrumentId_ != 0 && panel_ && panel_->GetGoodsId() != instrumentId_ && !instrumentCode_.empty())
    store->SaveGoods(instrumentCode_, this);
  // This has to follow the save above, which still writes under the old instrumentCode_.
  RemoveTool(nullptr);
  drawingKey_ = key;
  periodName_ = panel_ ? panel_->GetPeriodName() : std::wstring();
  instrumentId_ = panel_ ? panel_->GetGoodsId() : 0;
  instrumentCode_.clear();
  saved_ = false;
  shownText_.reset();
  if (IGoods* goods = instrumentId_ ? CGoodsManagerNew::GetInstance().GetGoods(instrumentId_, 0) : nullptr) {
    instrumentCode_ = goods->GetCode();
    store->LoadGoods(instrumentCode_);
  }
  return 1;
}

void CDrawToolManager::DropDrawings() {
  CloseWindows();
  DropPlacement();
  RemoveTool(nullptr);
  // The empty key makes SaveDrawings and OnGoodsExtraData return at once, although instrumentCode_
  // keeps its value. Clearing saved_ as well stops ReloadForKey from writing the old instrument
  // once more.
  drawingKey_.clear();
  saved_ = false;
  shownText_.reset();
  Invalidate(false);
}

void CDrawToolManager::OnGoodsExtraData(const std::string& code) {
  // Only the set of this chart's own instrument concerns it.
  if (code.empty() || code != instrumentCode_ || drawingKey_.empty()) return;
  // A text equal to shownText_ means the chart already shows this set, so the tools, the selection
  // and a placement under way are left alone. After a reload shownText_ holds no value, so even an
  // empty text passes the check once.
  std::string text;
  CDrawToolData::GetInstance()->GetDrawing(code, kit::WToUtf8(periodName_), text);
  // Another chart of the instrument saved a period this one does not show, or the set shown.
  if (shownText_ && *shownText_ == text) return;
  CloseWindows();
  DropPlacement();
  RemoveTool(nullptr);
  shownText_ = text;
  if (LoadToolsFromJson(text)) Invalidate(false);
}

// Appends to tools_, so the caller empties the list first. A damaged element is skipped by itself
// and the rest still load, but a root or period entry of the wrong type ends the load with 0.
int CDrawToolManager::LoadToolsFromJson(const std::string& text) {
  const Json::Value root = ParseJson(text);
  if (!root.isObject()) return 0;
  const Json::Value& list = root[kit::WToUtf8(periodName_)];
  if (!list.isArray()) return 0;
  for (const Json::Value& element : list) {
    if (tools_.size() >= kMaxTools) break;
    if (!element.isObject() || !element["dt"].isString()) continue;
    std::unique_ptr<CBoxTool> tool = CreateToolByName(element["dt"].asString());
    if (!tool) continue;
    tool->SetPanel(panel_);
    // A tool its own members refuse (a damaged item count) is left out.
    if (tool->LoadJson(element)) tools_.push_back(std::move(tool));
  }
  return 1;
}

std::string CDrawToolManager::BuildToolsJson() const {
  // With no tools the result is an empty string, not an object with an empty list, and that is
  // what SaveDrawings stores after the last tool is deleted.
  if (tools_.empty()) return {};
  Json::Value list(Json::arrayValue);
  for (const auto& tool : tools_) {
    Json::Value obj(Json::objectValue);
    if (tool->SaveJson(obj)) list.append(obj);
  }
  Json::Value root(Json::objectValue);
  root[kit::WToUtf8(periodName_)] = list;
  return JsonToString(root);
}

void CDrawToolManager::SaveDrawings() {
  // Until ReloadForKey has found an instrument there is no name to save under, and the call does
  // nothing.
  if (drawingKey_.empty() || instrumentCode_.empty()) return;
  saved_ = true;
  const std::string text = BuildToolsJson();
  CDrawToolData* store = CDrawToolData::GetInstance();
  store->SetDrawing(instrumentCode_, kit::WToUtf8(periodName_), text);
  // Set before SaveGoods, so that a notice carrying this same text finds nothing to rebuild in
  // OnGoodsExtraData.
  shownText_ = text;
  store->SaveGoods(instrumentCode_, this);
}

// ---- tools --------------------------------------------------------------------------------------

void CDrawToolManager::RemoveTool(CDrawTool* tool) {
  bool removed = false;
  if (!tool) {
    for (auto& t : tools_) ForgetDrawToolTarget(t.get());
    removed = !tools_.empty();
    tools_.clear();
  } else {
    auto it = std::find_if(tools_.begin(), tools_.end(), [tool](const auto& t) { return t.get() == tool; });
    if (it != tools_.end()) {
      // The windows must let go of the tool before erase destroys it.
      ForgetDrawToolTarget(it->get());
      tools_.erase(it);
      removed = true;
    }
  }
  // A pointer that is not in tools_ changes nothing, so the selection and the tool being placed
  // stay as they are.
  if (!removed) return;
  // Gone from the chart at once, whoever deleted it (the style windows' buttons paint nothing).
  Invalidate(false);
  // The target is cleared before the drag is ended, because the tool it pointed at may already be
  // destroyed. Deleting one tool also drops the selection, the hover and the placement, whichever
  // tool they belonged to.
  selector_->SetTarget(nullptr);
  selector_->SetMode(0);
  if (selector_->IsTracking()) selector_->OnLButtonUp();
  capture_ = nullptr;
  hover_ = nullptr;
  if (placing_) {
    ForgetDrawToolTarget(placing_.get());
    placing_.reset();
  }
}

void CDrawToolManager::RefreshToolColors() {
  for (auto& tool : tools_) tool->ResetPenColor();
  if (placing_) placing_->ResetPenColor();
}

CBoxTool* CDrawToolManager::HitTestTools(int x, int y, int* code) {
  // Searches from the back, so where drawings overlap the one added last wins.
  for (auto it = tools_.rbegin(); it != tools_.rend(); ++it) {
    if (const int hit = (*it)->HitTest(x, y)) {
      *code = hit;
      return it->get();
    }
  }
  *code = 0;
  return nullptr;
}

void CDrawToolManager::SetCaptureTool(CDrawTool* tool, int x, int y, bool repaint) {
  if (tool) {
    capture_ = tool;
    tool->SetPanel(panel_);
    // Taking the capture also feeds the tool the current position, which is why OnMove moves a
    // tool by simply capturing it again.
    tool->OnMouseMove(0, x, y);
  } else {
    capture_ = nullptr;
    if (panel_) panel_->ClipCursorToChart(false);
  }
  if (repaint) Invalidate(true);
}

void CDrawToolManager::Invalidate(bool update) {
  if (!panel_ || !panel_->GetHwnd()) return;
  win::InvalidateRect(panel_->GetHwnd(), nullptr, win::FALSE);
  // UpdateWindow paints before it returns, so Draw can run inside this call. Callers that pass
  // true must have their pointers in order first.
  if (update) win::UpdateWindow(panel_->GetHwnd());
}

void CDrawToolManager::CloseWindows() {
  CloseLineStyleWindow();
  CloseTextEditor();
}

void CDrawToolManager::DropPlacement() {
  // A drag is ended while the target is still set. Clearing it first would leave the selector
  // nothing to finish on.
  if (selector_->GetTarget() && selector_->GetMode() != 0) selector_->OnLButtonUp();
  selector_->SetTarget(nullptr);
  selector_->SetMode(0);
  if (placing_) {
    placing_->OnLButtonUp();
    ForgetDrawToolTarget(placing_.get());
    placing_.reset();
  }
  // Has an effect only while armed_ is kTextTool. This method leaves armed_ alone, so the type
  // stays armed unless Disarm clears it.
  CancelPending(nullptr, 1);
  SetCaptureTool(nullptr, 0, 0, true);
}

void CDrawToolManager::Disarm() {
  // Must run before armed_ is cleared, since CancelPending returns at once for any other type than
  // kTextTool.
  DropPlacement();
  armed_ = 0;
}

void CDrawToolManager::FinishPlacement() {
  // The toolbar's own messages call Disarm directly. This path is for a placement that ends on the
  // chart, where the toolbar has to be told.
  Disarm();
  if (panel_) panel_->NotifyToolbar();
}

bool CDrawToolManager::IsTextPending() const { return armed_ == kTextTool && placing_; }

int CDrawToolManager::CancelPending(win::HWND, int cancel) {
  if (armed_ != kTextTool) return 0;
  if (cancel) {
    if (placing_) ForgetDrawToolTarget(placing_.get());
    placing_.reset();
    selector_->SetTarget(nullptr);
    selector_->SetMode(0);
    capture_ = nullptr;
  } else if (dynamic_cast<CTextTool*>(placing_.get())) {
    CBoxTool* text = placing_.get();
    // The text moves to tools_ before FinishPlacement, which destroys whatever is left in
    // placing_. The nested CancelPending that FinishPlacement leads to takes the cancel branch and
    // finds placing_ empty.
    tools_.push_back(std::move(placing_));
    selector_->SetTarget(text);
    selector_->SetMode(3);
    SaveDrawings();
    FinishPlacement();
  }
  SetCaptureTool(nullptr, 0, 0, true);
  return 1;
}

// ---- input --------------------------------------------------------------------------------------

bool CDrawToolManager::InChart(int x, int y) const {
  return panel_ && panel_->GetChartRect().PtInRect(gfx::CPoint(x, y));
}

// An armed id from 2 to 200 counts as busy by itself, delete mode included. Id 1 counts only once
// a tool is being placed or captured.
bool CDrawToolManager::IsBusy() const { return placing_ || capture_ || (armed_ >= 2 && armed_ <= 200); }

int CDrawToolManager::GetCursor(int x, int y) {
  if (armed_ == kDeleteMode) return tools_.empty() ? win::IDC_ARROW : kCursorDelete;
  if (armed_ == 3) return win::IDC_ARROW;
  int code = 0;
  // During a drag the selector's mode decides, not a new hit test, so the cursor keeps its shape
  // when the mouse runs ahead of the drawing. Idle over a point, the hit code is 1 or 2 and gives
  // kCursorHandle.
  if (capture_ && capture_ == selector_.get()) code = selector_->GetMode();
  else if (armed_ == 0) HitTestTools(x, y, &code);
  if (code == 1 || code == 2) return kCursorHandle;
  if (code == 3) return kCursorMove;
  if (armed_ >= 1 && armed_ <= 200) return kCursorDraw;
  return win::IDC_ARROW;
}

int CDrawToolManager::OnMouseEvent(win::HWND, int code, unsigned, int x, int y) {
  switch (code) {
    case 1: return OnButtonDown(x, y);
    case 2: OnButtonUp(x, y); return 0;
    case 3: return OnDoubleClick(x, y);
    case 4: return OnMove(x, y);
    default: return 0;
  }
}

int CDrawToolManager::OnButtonDown(int x, int y) {
  // A press that closes the style window is used up by that and does not also select or draw.
  if (IsLineStyleWindowVisible()) {
    CloseLineStyleWindow();
    return 1;
  }
  if (IsTextEditorVisible()) return 1;
  if (!InChart(x, y)) return 0;
  if (armed_ != 0 && armed_ != kDeleteMode) {
    // A drawing holds on to bars and is kept with the drawings of what the chart shows: until the
    // chart has its bars and those drawings, a press draws nothing and the tool stays armed. (A
    // line drawn sooner was never saved, and the drawings the bars brought replaced it.)
    if (panel_->XToBarIndex(x) < 0 || BuildDrawingKey() != drawingKey_) return 1;
    selector_->SetTarget(nullptr);
    selector_->SetMode(0);
    SetCaptureTool(nullptr, x, y, false);
    // The same object takes the next press. For a triangle the first press and release set one
    // side, and the second press continues in placing_ instead of creating a new tool.
    if (placing_ && placing_->IsMultiStep() && !placing_->IsComplete()) {
      // The next line item of the tool being placed starts here.
      placing_->OnLButtonDown(x, y);
      SetCaptureTool(placing_.get(), x, y, true);
      return 1;
    }
    // A leftover tool that needs no further step, such as a text whose editor was open, is
    // discarded before a new one starts.
    if (placing_) {
      CloseTextEditor();
      ForgetDrawToolTarget(placing_.get());
      placing_.reset();
    }
    placing_ = CreateToolById(armed_);
    if (placing_) {
      // Ids from 100 up keep the colour, width and style they were created with.
      if (armed_ < 100) {
        placing_->SetColor(penColour_);
        placing_->SetSize(penWidth_);
        placing_->SetStyle(penStyle_);
      }
      placing_->SetPanel(panel_);
      placing_->OnLButtonDown(x, y);
      SetCaptureTool(placing_.get(), x, y, true);
    } else {
      SetCaptureTool(nullptr, x, y, true);
    }
  } else {
    selector_->SetTarget(nullptr);
    selector_->SetMode(0);
    SetCaptureTool(nullptr, x, y, true);
    int hit = 0;
    if (CBoxTool* tool = HitTestTools(x, y, &hit)) {
      selector_->SetTarget(tool);
      // The hit code becomes the drag mode: 1 and 2 move one point, 3 the whole drawing. Target
      // and mode are set before the press is passed on, because BeginDrag does nothing without a
      // target.
      selector_->SetMode(hit);
      selector_->OnLButtonDown(x, y);
      SetCaptureTool(selector_.get(), x, y, true);
      if (armed_ == kDeleteMode) {
        // Takes the same path as the Delete key (46), which removes the selector's target and
        // saves. The tool pointer is dead afterwards, so the style window is opened only in the
        // other branch.
        OnKeyDown(46);
      } else if (tool->GetTypeName() != "text") {
        tool->SetEditing(true);
        OpenLineStyleWindow(tool, this);
      }
    } else {
      CloseWindows();
    }
  }
  win::SetCursor(win::LoadCursor(GetCursor(x, y)));
  // An idle press on an empty spot returns 0, which leaves the press to the chart.
  return IsBusy();
}

int CDrawToolManager::OnMove(int x, int y) {
  if (!InChart(x, y)) return 0;
  // A locked capture is not moved, but the move still counts as taken because IsBusy sees
  // capture_.
  if (capture_ && !capture_->IsLocked()) {
    SetCaptureTool(capture_, x, y, false);
    // The drawing under way is painted over the chart at its new place.
    Invalidate(false);
    win::SetCursor(win::LoadCursor(kCursorMove));
    return 1;
  }
  if (!capture_ && armed_ == kDeleteMode) {
    int code = 0;
    CBoxTool* tool = HitTestTools(x, y, &code);
    // Repaints only when the hovered tool changes, not on each move.
    if (tool != hover_) {
      hover_ = tool;
      Invalidate(false);
    }
  }
  return IsBusy();
}

void CDrawToolManager::OnButtonUp(int x, int y) {
  if (!InChart(x, y)) {
    SetCaptureTool(nullptr, x, y, true);
    return;
  }
  if (placing_) {
    placing_->OnLButtonUp();
    // An invalid result is thrown away while armed_ stays set, so the next press can try again.
    if (!placing_->IsValid()) {
      SetCaptureTool(nullptr, x, y, true);
      CloseTextEditor();
      ForgetDrawToolTarget(placing_.get());
      placing_.reset();
    } else if (armed_ == kTextTool) {
      // The text stays in placing_ while the editor is open. CancelPending later moves it to
      // tools_ or drops it.
      auto* text = static_cast<CTextTool*>(placing_.get());
      text->SetFontSize(textFontSize_);
      text->SetPanel(panel_);
      OpenTextEditor(panel_->GetHwnd(), x - 18, y - 18, text, this);
      SetCaptureTool(nullptr, x, y, true);
    } else if (placing_->IsMultiStep() && !placing_->IsComplete()) {
      // The tool waits for its next line item.
    } else {
      // Taken out of placing_ first, because FinishPlacement would destroy it there.
      std::unique_ptr<CBoxTool> completed = std::move(placing_);
      SetCaptureTool(nullptr, x, y, true);
      FinishPlacement();
      CBoxTool* tool = completed.get();
      tools_.push_back(std::move(completed));
      SaveDrawings();
      // Selected last, since FinishPlacement clears the selector's target. The pointer stays good
      // when tools_ grows, because the list holds owning pointers and not the tools themselves.
      selector_->SetTarget(tool);
      selector_->SetMode(3);
    }
    return;
  }
  // The target is still set from the press, so a click without any movement is saved too. In
  // delete mode the press has already cleared it.
  if (selector_->GetTarget()) {
    selector_->OnLButtonUp();
    // The line-style window held the mouse for the drag; the drag is over.
    if (panel_->GetHwnd() && win::GetCapture() == panel_->GetHwnd()) win::ReleaseCapture();
    SetCaptureTool(nullptr, x, y, true);
    SaveDrawings();
  }
}

int CDrawToolManager::OnDoubleClick(int x, int y) {
  if (!InChart(x, y)) return 0;
  selector_->SetTarget(nullptr);
  selector_->SetMode(0);
  SetCaptureTool(nullptr, x, y, false);
  int code = 0;
  CBoxTool* tool = HitTestTools(x, y, &code);
  auto* text = dynamic_cast<CTextTool*>(tool);
  // Only texts react to a double-click. An existing text stays in tools_ while it is edited,
  // unlike a new one.
  if (!text) return 0;
  selector_->SetTarget(text);
  selector_->SetMode(3);
  const gfx::CPoint anchor = text->GetAnchor();
  OpenTextEditor(panel_->GetHwnd(), anchor.x - 18, anchor.y - 18, text, this);
  return 1;
}

int CDrawToolManager::OnKeyEvent(win::HWND, int code, int key) { return code == 5 ? OnKeyDown(key) : 0; }

int CDrawToolManager::OnKeyDown(int key) {
  if (key == 46) {
    CBoxTool* target = selector_->GetTarget();
    if (!target) return 0;
    // The drag ends while the target still exists, before RemoveTool destroys it.
    selector_->OnLButtonUp();
    RemoveTool(target);
    SaveDrawings();
    selector_->SetTarget(nullptr);
    selector_->SetMode(0);
    hover_ = nullptr;
    SetCaptureTool(nullptr, 0, 0, true);
    return 1;
  }
  // Escape (27) drops a pending text but leaves the text tool armed.
  if (key == 27 && IsTextPending()) {
    CancelPending(nullptr, 1);
    return 1;
  }
  return 0;
}

int CDrawToolManager::OnToolbarCommand(int, win::UINT msg, int code) {
  if (msg == kCommandMessage) {
    Disarm();
    if (code == kClearAll) {
      RemoveTool(nullptr);
      SaveDrawings();
      // RemoveTool repaints only if it removed something, so the repaint is asked for here as
      // well.
      Invalidate(false);
    }
    return 1;
  }
  if (msg == kNotifyMessage) {
    Disarm();
    CloseWindows();
    // Code 2 arms delete mode the same way as a drawing type. Codes outside 1 to 200 leave the
    // manager disarmed.
    if (code > 0 && code <= 200) armed_ = code;
    return 1;
  }
  return 0;
}

// ---- painting -----------------------------------------------------------------------------------

void CDrawToolManager::Draw(gfx::CDC* dc) {
  if (!dc || !dc->GetSurface() || !panel_) return;
  // A theme change shows at the next paint, whether or not the chart heard of it.
  if (const gfx::COLORREF pen = drawtheme::Color("pic_tool"); pen != paintedPenColour_) {
    // The starting value 0xFFFFFFFF is no ordinary colour, so the first paint refreshes the pens
    // too.
    paintedPenColour_ = pen;
    RefreshToolColors();
  }
  CBoxTool* dragged = capture_ == selector_.get() ? selector_->GetTarget() : nullptr;
  if (tools_.empty()) layer_.Release();
  else layer_.Paint(dc, panel_->GetChartRect(), tools_, dragged, {double(panel_->BarIndexToX(0)), panel_->GetBarWidth()});
  // The ghost and the handles go down first and the inverting pen last, over everything painted so
  // far.
  if (dragged) {
    selector_->DrawTracking(dc);
    selector_->DrawSelection(dc);
    // The drawing follows the mouse in the inverting pen, which shows on any background.
    dragged->DrawXor(dc, selector_->GetMode() == 2);
  } else if (capture_ && capture_ == placing_.get()) {
    placing_->DrawSelection(dc);
    placing_->DrawXor(dc, 1);
  } else if (selector_->GetTarget()) {
    selector_->DrawSelection(dc);
  }
  if (armed_ == kDeleteMode && hover_) hover_->DrawSelection(dc);
}
