/*
 * Edits an indicator's parameters and line styles with a live preview on the chart pane. opened_
 * holds the settings as completed at start and working_ the edited copy; slots_ holds the dialog's
 * copy of the indicator's slots with names, ranges and defaults. Row events arrive in
 * _HandleEvent, change working_ and go to the pane through Apply. OK pulls the fields into range
 * and passes working_ on with the final flag set, Cancel hands opened_ back. Parameter text has
 * one route into working_: the edit's change notice, which spin and commit also use by setting the
 * text.
 */
#include "chartwnd/XIndParamDlg.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

#include "base/NumberUtil.h"
#include "chart/ChartColors.h"
#include "chart/ChartEx.h"
#include "chartwnd/ChartPaint.h"
#include "chartwnd/ChartWndShell.h"
#include "chartwnd/XColorDlg.h"
#include "formula/runtime/CompileUnit.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/Adapter.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/System.h"
#include "web/SMBWebView.h"

namespace {

// Removes every occurrence, not just a prefix: with "N_", "N_DAYS" becomes "DAYS". The search
// restarts at the front, so a match formed by an erasure goes too.
std::wstring RemoveAll(std::string text, std::string_view what) {
  for (size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
  return kit::Utf8ToW(text);
}

// %g drops trailing zeros and keeps six significant digits: 12.0 gives "12", 0.5 gives "0.5".
std::wstring Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return kit::Utf8ToW(buf);
}

// The value of the text's leading digits (after spaces and a sign), 0 without any; saturated.
int LeadingInt(const std::wstring& text) {
  int32_t value = 0;
  WStringToInt(std::u16string(text.begin(), text.end()), &value);
  return value;
}

void Track(const std::string& code) {
  // Empty codes are dropped here, so callers can pass the result of ByName or LineEvent without
  // checking it.
  if (!code.empty()) CUATracker::GetInstance().Track(code.c_str(), "");
}

// Usage event of a line row: the prefix by indicator, then the row's number.
std::string LineEvent(const std::string& name, int row, bool colour) {
  // The row number is added to a start value per event kind: for "MA", row 0 gives "1_28_1" for
  // the check and "1_28_7" for the colour. "WR" uses a different prefix for each kind. A name not
  // listed gives an empty code.
  const struct {
    const char* name;
    const char* enable;
    const char* colour;
    int enableAdd, colourAdd;
  } table[] = {{"MA", "1_28_", "1_28_", 1, 7},   {"EMA", "1_29_", "1_29_", 1, 2},  {"BOLL", "1_30_", "1_30_", 1, 3},
               {"SAR", "1_31_", "1_31_", 1, 3},  {"MACD", "1_32_", "1_32_", 1, 4}, {"KDJ", "1_33_", "1_33_", 1, 4},
               {"RSI", "1_34_", "1_34_", 1, 4},  {"ATR", "1_35_", "1_35_", 1, 2},  {"CCI", "1_36_", "1_36_", 1, 2},
               {"BIAS", "1_37_", "1_37_", 1, 4}, {"WR", "1_40_", "1_39_", 6, 7},   {"BBI", "1_43_", "1_43_", 6, 7},
               {"ENE", "1_44_", "1_44_", 6, 9}};
  for (const auto& e : table)
    if (name == e.name) return std::string(colour ? e.colour : e.enable) + std::to_string(row + (colour ? e.colourAdd : e.enableAdd));
  return {};
}

std::string ByName(const std::string& name, const char* wr, const char* bbi, const char* ene) {
  if (name == "WR") return wr;
  if (name == "BBI") return bbi;
  if (name == "ENE") return ene;
  return {};
}

}  // namespace

// The parameter rows: name, value edit with its range as tooltip, arrows.
class IndParamAdapter : public kit::SAdapterBase {
 public:
  explicit IndParamAdapter(XIndParamDlg* dlg) : dlg_(dlg) {}
  void Set(const std::vector<IndParamModel>& rows) {
    // The adapter works on its own copy, so a later change to the dialog's list shows up only
    // after another Set.
    rows_ = rows;
    notifyDataSetChanged();
  }
  int getCount() override { return static_cast<int>(rows_.size()); }
  void getView(int i, kit::SItemPanel* row, const pugi::xml_node& xml) override {
    if (i < 0 || i >= getCount()) return;
    // A panel that already has children is being reused: the template is not built again, but the
    // ids and texts below are set anew for the row it now stands for.
    if (row->GetChildrenCount() == 0) kit::InitPanel(row, xml);
    const IndParamModel& p = rows_[static_cast<size_t>(i)];
    if (kit::SWindow* name = row->FindChildByName("p_name")) name->SetWindowText(RemoveAll(p.name, "N_"));
    // Row i and slot i belong together by position, which is why OnInit cuts the saved values to
    // the leading named slots.
    const IndicatorParam& slot = dlg_->GetSlot(i);
    if (kit::SWindow* edit = row->FindChildByName("et_p")) {
      // Ids are the row plus one, and _HandleEvent subtracts it again. The id is set before the
      // text, because a change notice raised by the text finds its row through it.
      edit->SetID(i + 1);
      edit->SetToolTipText(Number(slot.minimum) + L" ~ " + Number(slot.maximum));
      edit->SetWindowText(Number(p.value));
    }
    // The arrows inside have no row of their own; the handler reads it from this parent.
    if (kit::SWindow* spin = row->FindChildByName("sp_p")) spin->SetID(i + 1);
  }

 private:
  XIndParamDlg* dlg_;
  std::vector<IndParamModel> rows_;
};

// The line rows: drawn or not, name, colour swatch.
class IndStyleAdapter : public kit::SAdapterBase {
 public:
  explicit IndStyleAdapter(XIndParamDlg*) {}
  void Set(const std::vector<IndStyleModel>& rows) {
    rows_ = rows;
    notifyDataSetChanged();
  }
  int getCount() override { return static_cast<int>(rows_.size()); }
  void getView(int i, kit::SItemPanel* row, const pugi::xml_node& xml) override {
    if (i < 0 || i >= getCount()) return;
    if (row->GetChildrenCount() == 0) kit::InitPanel(row, xml);
    const IndStyleModel& s = rows_[static_cast<size_t>(i)];
    if (kit::SWindow* check = row->FindChildByName("lb_check")) {
      // Unlike the parameter rows, line rows use the plain row index as id, and _HandleEvent takes
      // it unchanged.
      check->SetID(i);
      check->SetCheck(s.enable);
    }
    if (kit::SWindow* name = row->FindChildByName("p_name")) name->SetWindowText(RemoveAll(s.name, "O_"));
    if (kit::SWindow* box = row->FindChildByName("lb_wnd")) {
      box->SetID(i);
      if (kit::SWindow* swatch = box->FindChildByName("lb_color"))
        swatch->SetAttribute("colorBkgnd", chartwnd::ColorText(chart::ChartColors::Get().StyledLineColor(i, s.colorValue)));
    }
  }

 private:
  std::vector<IndStyleModel> rows_;
};

XIndParamDlg::XIndParamDlg(chart::CChartEx* pane)
    : XDlg("LAYOUT:XML_IND_PARAM"),
      pane_(pane),
      params_(std::make_shared<IndParamAdapter>(this)),
      styles_(std::make_shared<IndStyleAdapter>(this)) {
  OnCommand("bt_reset", [this] { OnReset(); });
  OnCommand("bt_ok", [this] { OnOk(); });
  OnCommandId(2, [this] { OnCancel(); });
  OnCommand("v_params_1", [this] { ShowPage(0); });
  OnCommand("v_params_2", [this] { ShowPage(1); });
  OnCommand("v_params_3", [this] { ShowDescriptionPage(); });
}

namespace {
// Set by OnInit and cleared by the destructor of the same dialog, so it is null before the window
// is initialised.
XIndParamDlg* g_runningParamDlg = nullptr;
}

XIndParamDlg::~XIndParamDlg() {
  if (g_runningParamDlg == this) g_runningParamDlg = nullptr;
}

XIndParamDlg* XIndParamDlg::GetRunning() { return g_runningParamDlg; }

void XIndParamDlg::DefaultStyles(IndicatorSettingsModel& settings) {
  // Cleared before the checks: without a pane, indicator or compile unit the list ends up empty.
  settings.styles.clear();
  CPZIndicator* indicator = pane_ ? pane_->GetIndicator() : nullptr;
  CompileUnit* unit = indicator ? indicator->EnsureCompileUnit() : nullptr;
  if (!unit) return;
  OutputList outputs = unit->GetOutputs();
  if (!outputs) return;
  int j = 0;
  for (OutputLine* line : *outputs) {
    // Null lines take no colour, because j advances only for lines that are added. The
    // twenty-first added line has j 20 and gets colour 0 again.
    if (!line) continue;
    IndStyleModel style;
    style.name = line->GetName();
    style.width = 1;
    style.enable = true;
    // The colour table has 20 entries; lines past it start over.
    style.colorValue = chart::ChartColors::Get().LineColor(j % 20) & 0xFFFFFF;
    settings.styles.push_back(style);
    ++j;
  }
}

void XIndParamDlg::OnInit() {
  g_runningParamDlg = this;
  if (pane_) {
    const std::wstring wide = pane_->GetIndicatorName();
    const std::string name(wide.begin(), wide.end());
    // Only the caption says SMA; the settings and usage events go on using "MA".
    if (kit::SWindow* caption = FindChildByName("msgCaption")) caption->SetWindowText(name == "MA" ? std::string("SMA") : name);
    opened_ = pane_->GetIndicatorSettings();
    opened_.name = name;
    if (name == "VOL") Track("1_38_1");
    else if (name == "OBV") Track("1_39_1");
    else Track(ByName(name, "1_40_1", "1_43_1", "1_44_1"));
    if (CPZIndicator* indicator = pane_->GetIndicator()) {
      hasIndicator_ = true;
      // The slots are copied, so writing saved values into them below leaves the indicator's own
      // slots alone.
      for (int i = 0; i < kSlots; ++i)
        if (const IndicatorParam* slot = indicator->GetParam(i)) slots_[static_cast<size_t>(i)] = *slot;
      // With nothing saved, each slot that is set contributes its name and default value.
      if (opened_.params.empty()) {
        for (const IndicatorParam& slot : slots_)
          if (slot.IsSet()) opened_.params.push_back({slot.GetName(), slot.defaultValue});
      } else {
        // Saved values match the slots by position; values past the named slots are dropped
        // instead of being clamped to nothing and saved under an empty name.
        size_t named = 0;
        while (named < opened_.params.size() && named < kSlots && slots_[named].IsSet()) ++named;
        opened_.params.resize(named);
        for (size_t i = 0; i < opened_.params.size(); ++i) {
          IndicatorParam& slot = slots_[i];
          double v = opened_.params[i].value;
          // A saved 500 in a slot ranging from 2 to 300 becomes 300, so the rows start with values
          // the slot allows.
          if (v < slot.minimum) v = slot.minimum;
          if (v > slot.maximum) v = slot.maximum;
          opened_.params[i].value = v;
          opened_.params[i].name = slot.GetName();
          slot.defaultValue = static_cast<float>(v);
        }
      }
      // Styles are completed before the copy is taken, so both sets start equal and Cancel hands
      // back a full one.
      if (opened_.styles.empty()) DefaultStyles(opened_);
      working_ = opened_;
    }
  }
  for (const char* name : {"lv_par", "lv_type"})
    if (auto* list = FindChildByName2<kit::SListView>(name)) list->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(48, 0));
  // Without an indicator working_ is still empty here, and both lists show no rows.
  if (auto* list = FindChildByName2<kit::SListView>("lv_par")) list->SetAdapter(params_);
  if (auto* list = FindChildByName2<kit::SListView>("lv_type")) list->SetAdapter(styles_);
  RefreshLists();
}

void XIndParamDlg::RefreshLists() {
  params_->Set(working_.params);
  styles_->Set(working_.styles);
}

void XIndParamDlg::Apply() {
  // The false marks a preview. OnOk is the one place that passes true.
  if (pane_) pane_->SetIndicatorSettings(working_, false);
}

void XIndParamDlg::OnParamEditChange(int row, kit::SWindow* edit) {
  if (!edit || row < 0 || row >= static_cast<int>(working_.params.size())) return;
  // Only whole numbers are taken: "12.7" counts as 12, and text without leading digits as 0.
  const int value = LeadingInt(edit->GetWindowText());
  const IndicatorParam& slot = slots_[static_cast<size_t>(row)];
  // A value on its way ("1" of "10" under a minimum of 2) stays as typed and waits: the range
  // is checked when the field is left or the dialog confirmed.
  if (value < slot.minimum || value > slot.maximum) return;
  if (!pane_) return;
  // Reached only by a value in range; until then working_ keeps the last value that was.
  working_.params[static_cast<size_t>(row)].value = value;
  Apply();
}

void XIndParamDlg::CommitParam(int row, kit::SWindow* edit) {
  if (!edit || row < 0 || row >= static_cast<int>(working_.params.size())) return;
  const IndicatorParam& slot = slots_[static_cast<size_t>(row)];
  // Clamped as double because the bounds need not be integers. With a range of 2 to 100, "1"
  // becomes 2, "250" becomes 100 and an empty field becomes 2.
  const int value = static_cast<int>(std::clamp<double>(LeadingInt(edit->GetWindowText()), slot.minimum, slot.maximum));
  // The field's change notice applies the value in range.
  if (edit->GetWindowText() != std::to_wstring(value)) edit->SetWindowText(std::to_wstring(value));
}

void XIndParamDlg::CommitParams() {
  auto* list = FindChildByName2<kit::SListView>("lv_par");
  // Rows without a panel at the moment are skipped; their last value in range is already in
  // working_.
  for (int i = 0; list && i < static_cast<int>(working_.params.size()); ++i)
    if (kit::SItemPanel* row = list->GetItemPanel(i)) CommitParam(i, row->FindChildByName("et_p"));
}

void XIndParamDlg::OnParamSpin(int row, kit::SWindow* edit, int delta) {
  if (!edit || row < 0 || row >= static_cast<int>(working_.params.size())) return;
  const int value = LeadingInt(edit->GetWindowText());
  // Widened before adding, since the text may already have saturated: 2147483647 plus 1 would
  // overflow an int.
  const long long next = static_cast<long long>(value) + delta;
  const IndicatorParam& slot = slots_[static_cast<size_t>(row)];
  // A step that lands outside is ignored, not clamped. With a minimum of 2, a half-typed "1" can
  // still go up to 2 but not down to 0.
  if (next < slot.minimum || next > slot.maximum) return;
  // Nothing is stored here; the change notice of the new text updates working_ and the chart.
  edit->SetWindowText(std::to_wstring(next));
}

void XIndParamDlg::OnLineCheck(int row, bool checked) {
  if (row < 0 || row >= static_cast<int>(working_.styles.size())) return;
  working_.styles[static_cast<size_t>(row)].enable = checked;
  // The whole working set goes to the pane, so a single check also carries the other edits made so
  // far.
  Apply();
  Track(LineEvent(working_.name, row, false));
}

void XIndParamDlg::OnLineColor(int row, kit::SWindow* box) {
  if (row < 0 || row >= static_cast<int>(working_.styles.size())) return;
  // A local copy is offered for choosing, so a cancelled choice leaves the style as it was.
  gfx::COLORREF colour = working_.styles[static_cast<size_t>(row)].colorValue;
  // A chooser set in the shell takes the place of the built-in dialog and has to follow the same
  // contract: true only when the colour was chosen.
  const auto& choose = ChartWndShell::Get().chooseColor;
  if (!(choose ? choose(GetHwnd(), &colour) : XColorDlg::Choose(GetHwnd(), &colour))) return;
  colour &= 0xFFFFFF;
  // The swatch is the first child of the box and is recoloured directly, which avoids rebuilding
  // the list.
  if (box && box->GetChildrenCount() > 0) box->GetChild(0)->SetAttribute("colorBkgnd", chartwnd::ColorText(colour));
  working_.styles[static_cast<size_t>(row)].colorValue = colour;
  Apply();
  Track(LineEvent(working_.name, row, true));
}

void XIndParamDlg::OnReset() {
  Track(ByName(working_.name, "1_40_2", "1_43_2", "1_44_2"));
  CPZIndicator* indicator = pane_ ? pane_->GetIndicator() : nullptr;
  if (!indicator) return;
  working_.params.clear();
  for (int i = 0; i < kSlots; ++i) {
    // The slots are read again because OnInit put saved values into their defaults; without this,
    // reset would bring those back.
    if (const IndicatorParam* slot = indicator->GetParam(i)) slots_[static_cast<size_t>(i)] = *slot;
    const IndicatorParam& slot = slots_[static_cast<size_t>(i)];
    if (slot.IsSet()) working_.params.push_back({slot.GetName(), slot.defaultValue});
  }
  DefaultStyles(working_);
  RefreshLists();
  // The reset is only a preview as well: opened_ is untouched, so Cancel still returns to the
  // earlier settings.
  Apply();
}

void XIndParamDlg::OnOk() {
  Track(ByName(working_.name, "1_40_4", "1_43_4", "1_44_4"));
  // Has to come before the settings are handed over: a field left out of range is corrected here,
  // and its change notice puts the corrected value into working_.
  CommitParams();
  // Without the indicator there is nothing to save: the user's stored settings stay.
  if (pane_ && hasIndicator_) pane_->SetIndicatorSettings(working_, true);
  EndDialog(kOk);
}

void XIndParamDlg::OnCancel() {
  // "WR" reports two events on Cancel, this one and the "1_40_3" from the line below.
  if (working_.name == "WR") Track("1_39_5");
  Track(ByName(working_.name, "1_40_3", "1_43_3", "1_44_3"));
  // Undoes the previews by applying the opening set, again without the final flag.
  if (pane_) pane_->SetIndicatorSettings(opened_, false);
  EndDialog(kCancel);
}

void XIndParamDlg::ShowPage(int page) {
  // Pages count from 0: parameters, lines, description.
  if (auto* tab = FindChildByName2<kit::STabCtrl>("tb_main")) tab->SetCurSel(page);
}

void XIndParamDlg::ShowDescriptionPage() {
  ShowPage(2);
  if (opened_.name.empty()) return;
  // The page is looked up under the displayed name, so "MA" asks for html=SMA.
  const std::string name = opened_.name == "MA" ? "SMA" : opened_.name;
  const std::string url = "file://" + win::GetModuleDir() + "/html/IndDesc/index.html?html=" + name +
                          "&language=" + XHttpClient::GetInstance().GetLanguage();
  if (auto* web = FindChildByName2<kit::SMBWebView>("web_rule")) {
    const std::wstring wide = kit::Utf8ToW(url);
    // Going back to the tab keeps the loaded page; it loads again only when the address differs,
    // for example after a change of language.
    if (web->GetUrl() != wide) web->LoadUrl(wide);
  }
}

bool XIndParamDlg::_HandleEvent(kit::EventArgs* evt) {
  // Only events from inside a list row carry a panel. The rest fall through to the base class, as
  // do row events that match no case.
  if (evt->itemPanel) {
    const std::string& name = evt->nameFrom;
    if (evt->id == kit::EVT_RE_NOTIFY && name == "et_p") {
      if (static_cast<kit::EventRENotify*>(evt)->iNotify != kit::EN_CHANGE) return false;
      OnParamEditChange(evt->idFrom - 1, evt->sender);
      return true;
    }
    if (evt->id == kit::EVT_KILLFOCUS && name == "et_p") {
      CommitParam(evt->idFrom - 1, evt->sender);
      // The commit is a side effect; false leaves the focus event open to further handling.
      return false;
    }
    if (evt->id == kit::EVT_CMD && (name == "sp_up" || name == "sp_down")) {
      kit::SWindow* spin = evt->sender->GetParent();
      kit::SWindow* edit = evt->itemPanel->FindChildByName("et_p");
      // A missing parent gives row -1, which OnParamSpin rejects.
      OnParamSpin(spin ? spin->GetID() - 1 : -1, edit, name == "sp_up" ? 1 : -1);
      return true;
    }
    if (evt->id == kit::EVT_CMD && name == "lb_check") {
      OnLineCheck(evt->idFrom, evt->sender->IsChecked());
      return true;
    }
    if (evt->id == kit::EVT_CMD && name == "lb_wnd") {
      OnLineColor(evt->idFrom, evt->sender);
      return true;
    }
  }
  return XDlg::_HandleEvent(evt);
}

bool XIndParamDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                        win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    // The base class goes first, because OnInit looks up the lists and the caption by name.
    XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    OnInit();
    return true;
  }
  return XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
