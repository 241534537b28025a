#include "message/XReSignIn.h"

#include <algorithm>

#include "base/AppMessages.h"
#include "ctrls/XTipsWnd.h"
#include "net/ChangeFate.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/SWindow.h"
#include "ctrls/PopupUi.h"

using popup_ui::Text;
using popup_ui::W;

namespace {

constexpr char kStatusPath[] = "/api/user/sign/endorsement/status";

void Mark(kit::SWindow* button, bool right) {
  if (!button) return;
  // The title is not disabled with its button: it takes the mark's colour in either state.
  if (kit::SWindow* title = button->FindChildByName("lb_radio_title")) {
    title->SetAttribute("colorText", right ? "@color/rise" : "@color/fall");
    title->SetAttribute("colorTextDisable", right ? "@color/rise" : "@color/fall");
  }
  if (kit::SWindow* mark = button->FindChildByName("lb_img_status")) {
    mark->SetWindowText(right ? L"✓" : L"✗");
    mark->SetAttribute("colorText", right ? "@color/rise" : "@color/fall");
    mark->SetVisible(true, true);
  }
}

}  // namespace

// ---- XReSignInAnswer --------------------------------------------------------------------------

XReSignInAnswer::XReSignInAnswer() : XDlg("LAYOUT:XML_RESIGNIN_ANSWER_WND") {
  OnCommand("answer_radio1", [this] { OnAnswer(0); });
  OnCommand("answer_radio2", [this] { OnAnswer(1); });
  OnCommand("answer_close", [this] { EndDialog(8); });
}

bool XReSignInAnswer::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) {
    weak_ = std::make_shared<nbase::WeakFlag>();
    popup_ui::Show(GetRoot(), "wnd_loading", true);
    for (const char* name : {"answer_radio1", "answer_radio2"}) popup_ui::Show(GetRoot(), name, false);
    XHttpClient::GetInstance().PostAsync(kStatusPath, Json::Value(Json::objectValue), weak_,
                                         [this](const XResponse& reply) { OnQuestionReply(reply); }, false);
  }
  return false;
}

void XReSignInAnswer::OnQuestionReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  const Json::Value data = reply.GetData();
  sort_ = static_cast<uint32_t>(popup_ui::Int(data, "sort"));
  answers_.clear();
  const Json::Value& list = data.isObject() ? data["modelList"] : Json::Value::nullSingleton();
  if (list.isArray())
    for (const Json::Value& item : list)
      answers_.push_back({Text(item, "answer", "0"), static_cast<uint32_t>(popup_ui::Int(item, "status")),
                          static_cast<uint32_t>(popup_ui::Int(item, "no"))});
  std::stable_sort(answers_.begin(), answers_.end(), [](const Answer& a, const Answer& b) { return a.no < b.no; });
  SetChildText("question", W(Text(data, "question", "0")));
  for (int i = 0; i < 2; ++i) {
    kit::SWindow* button = FindChildByName(i == 0 ? "answer_radio1" : "answer_radio2");
    if (!button) continue;
    // A button with no answer behind it is not offered.
    const bool has = i < static_cast<int>(answers_.size());
    button->SetVisible(has, true);
    if (has) popup_ui::SetText(button, "lb_radio_title", W(answers_[i].text));
  }
  popup_ui::Show(GetRoot(), "wnd_loading", false);
}

void XReSignInAnswer::OnAnswer(int index) {
  if (index >= static_cast<int>(answers_.size())) return;
  popup_ui::Track("17_2_3");
  kit::SWindow* chosen = FindChildByName(index == 0 ? "answer_radio1" : "answer_radio2");
  kit::SWindow* other = FindChildByName(index == 0 ? "answer_radio2" : "answer_radio1");
  const bool right = answers_[index].status == 0;
  Mark(chosen, right);
  if (!right && other && other->IsVisible()) Mark(other, true);
  for (kit::SWindow* b : {chosen, other})
    if (b) b->EnableWindow(false, true);
  Json::Value params(Json::objectValue);
  params["sort"] = sort_;
  params["answer"] = answers_[index].no;
  XHttpClient::GetInstance().PostAsync("/api/user/sign/insert/answer", params, weak_,
                                       [this, right](const XResponse& reply) { OnAnswerReply(reply, right); }, false);
}

void XReSignInAnswer::OnAnswerReply(const XResponse& reply, bool right) {
  // A lost reply: the check-in days read again show the missed day made up, or still missed.
  // A wrong answer leaves it missed either way, so then only a made-up day tells.
  const uint32_t sort = sort_;
  const ChangeFate fate = FateOf(reply, [sort, right](const Json::Value& data) -> std::optional<bool> {
    const Json::Value& days = data.isObject() ? data["modelList"] : Json::Value::nullSingleton();
    if (!days.isArray()) return std::nullopt;
    for (const Json::Value& day : days) {
      if (popup_ui::Int(day, "sort") != sort) continue;
      const int64_t status = popup_ui::Int(day, "status");
      if (status == 1) return true;
      if (status == 2 && right) return false;
      return std::nullopt;
    }
    return std::nullopt;
  });
  if (fate == ChangeFate::kStillNotCarriedOut) return;
  if (fate != ChangeFate::kAnswered) {
    ShowResult(popup_ui::Tr(FateTextId(fate)), fate == ChangeFate::kCarriedOut);
    // Not carried out: the trader may answer again.
    if (fate == ChangeFate::kNotCarriedOut)
      for (const char* name : {"answer_radio1", "answer_radio2"})
        if (kit::SWindow* b = FindChildByName(name)) b->EnableWindow(true, true);
    return;
  }
  const std::string msg = reply.IsSuccess() ? reply.GetDataString("msg") : reply.GetErrorInfo();
  if (!msg.empty()) ShowResult(W(msg), reply.IsSuccess() && right);
}

void XReSignInAnswer::ShowResult(const std::wstring& text, bool madeUp) {
  ShowToast(m_hWnd, text);
  // The toast is gone in two seconds while the dialog stays: a trader looking at the mark first
  // found no word. The word stays under the answers until the dialog is closed.
  if (kit::SWindow* result = FindChildByName("lb_result")) {
    result->SetWindowText(text);
    result->SetAttribute("colorText", madeUp ? "@color/rise" : "@color/text");
    result->SetVisible(true, true);
  }
}

// ---- XReSignInTrans ---------------------------------------------------------------------------

XReSignInTrans::XReSignInTrans() : XDlg("LAYOUT:XML_RESIGNIN_TRANS_WND") {
  OnCommand("trans_close", [this] { EndDialog(8); });
  OnEvent(kit::EVT_CMD, "task_btn", [this](kit::EventArgs* e) {
    OnTaskButton(e->itemIndex);
    return true;
  });
}

XReSignInTrans::~XReSignInTrans() = default;

bool XReSignInTrans::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) {
    weak_ = std::make_shared<nbase::WeakFlag>();
    rows_ = popup_ui::AttachRows(GetRoot(), "lv_task", [this](int row, kit::SWindow* panel) {
      const int type = types_[row];
      popup_ui::SetText(panel, "recharge_icon", type == 0 ? L"$" : type == 1 ? L"⇅" : L"");
      popup_ui::SetText(panel, "title_content", type == 0 ? L"12_18" : type == 1 ? L"12_19" : L"");
    });
    XHttpClient::GetInstance().PostAsync(kStatusPath, Json::Value(Json::objectValue), weak_,
                                         [this](const XResponse& reply) { OnFramesReply(reply); }, false);
  }
  return false;
}

void XReSignInTrans::OnFramesReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  const Json::Value data = reply.GetData();
  const Json::Value& frames = data.isObject() ? data["frameList"] : Json::Value::nullSingleton();
  types_.clear();
  if (frames.isArray())
    for (const Json::Value& f : frames) {
      if (types_.size() == 2) break;
      const int64_t type = popup_ui::Int(f, "type");
      types_.push_back(type == 0 || type == 1 ? static_cast<int>(type) : -1);
    }
  if (rows_) rows_->SetCount(static_cast<int>(types_.size()));
}

void XReSignInTrans::OnTaskButton(int row) {
  const int type = row >= 0 && row < static_cast<int>(types_.size()) ? types_[row] : -1;
  if (type == 0) {
    popup_ui::Track("17_3_3");
    popup_ui::PostToMain(WM_OPEN_ACTIVITY_PAGE, 9, 0);
  } else if (type == 1) {
    popup_ui::Track("17_3_4");
    popup_ui::PostToMain(WM_OPEN_ORDER_DIALOG, 0, 0);
  }
  EndDialog(8);
}
