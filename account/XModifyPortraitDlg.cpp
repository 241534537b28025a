/*
 * Moves one picture through the image editor: the stored avatar, a built-in default or a chosen
 * file goes in, and saving exports what the editor then holds. Setup runs on WM_INITDIALOG and has
 * to come first, because it finds the editor that the other handlers test for null. Commands are
 * told apart by control name, except closing, which goes by id. The download and the upload are
 * asynchronous and carry a weak guard taken from weak_; the upload's reply then decides whether
 * the dialog ends or stays open.
 */
#include "account/XModifyPortraitDlg.h"

#include <json/value.h>

#include "account/AccountShell.h"
#include "account/AccountUi.h"
#include "ctrls/SImageEditor.h"
#include "ctrls/XTipsWnd.h"
#include "net/ChangeFate.h"
#include "platform/gfx/Image.h"
#include "net/XHttpClient.h"
#include "net/XImageManager.h"
#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/win/FileDialog.h"

using account_ui::Track;

XModifyPortraitDlg::XModifyPortraitDlg(std::string avatarUrl)
    : XDlg("LAYOUT:XML_MODIFY_PROTRAIT_DLG"), avatarUrl_(std::move(avatarUrl)) {}

void XModifyPortraitDlg::OnInitDialog() {
  Track("25_1_2");
  // Replacing the flag also expires any guard taken from the earlier one.
  weak_ = std::make_shared<nbase::WeakFlag>();
  editor_ = FindChildByName2<SImageEditor>("img_portrait");
  if (!editor_) return;
  if (avatarUrl_.empty()) {
    if (auto bytes = kit::SApplication::Get().LoadResource("IMG:png_btn_avtar")) {
      auto image = gfx::DecodeImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
      if (image && !image->frames.empty()) editor_->SetImage(&image->frames[0].pixels);
    }
    return;
  }
  // The callback captures a bare this, so the guard has to travel with the request: it expires
  // with the dialog.
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XImageManager::GetInstance().RequestImage(avatarUrl_, guard,
                                            [this](const std::string&, const XImageManager::Picture& picture) {
                                              if (auto image = picture.Decode()) OnAvatarLoaded(*image);
                                            });
}

void XModifyPortraitDlg::OnAvatarLoaded(const gfx::Image& image) {
  if (editor_) editor_->SetImage(&image.frames[0].pixels);
}

void XModifyPortraitDlg::OnZoom(bool in) {
  Track(in ? "25_1_4" : "25_1_5");
  if (!editor_) return;
  if (in) editor_->ZoomIn();
  else editor_->ZoomOut();
  kit::SWindow* out = FindChildByName("zoom_out");
  kit::SWindow* more = FindChildByName("zoom_in");
  if (!out || !more) return;
  // Both buttons are refreshed after either step, since zooming in from the lower limit also makes
  // zoom_out usable again.
  out->EnableWindow(editor_->CanZoomOut(), true);
  more->EnableWindow(editor_->CanZoomIn(), true);
}

void XModifyPortraitDlg::OnSelectFile() {
  Track("25_1_6");
  win::OPENFILENAME ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.filter = "(*.bmp;*.png;*.jpg)|*.bmp;*.png;*.jpg| All Files (*.*) |*.*||";
  ofn.defExt = "*.bmp|*.png|*.jpg";
  ofn.flags = win::OFN_HIDEREADONLY | win::OFN_OVERWRITEPROMPT | win::OFN_EXPLORER;
  // A cancelled choice or an empty path leaves the editor's picture in place.
  if (!win::GetOpenFileName(&ofn) || ofn.file.empty()) return;
  // A file that is no picture leaves the editor as it was.
  auto image = gfx::LoadImageFile(ofn.file);
  if (image && !image->frames.empty() && editor_) editor_->SetImage(&image->frames[0].pixels);
}

void XModifyPortraitDlg::OnSave() {
  Track("25_1_7");
  kit::SWindow* save = FindChildByName("bt_save");
  // Disabled before the request goes out, so that a second click cannot start a parallel upload;
  // OnSaveReply sets the button again.
  if (save) save->EnableWindow(false, true);
  if (!editor_) return;
  std::string text = editor_->ExportPngBase64();
  if (text.empty()) return;
  Json::Value body(Json::objectValue);
  body["baseStr"] = text;
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/info/update/avatar", body, guard, [this](const XResponse& r) { OnSaveReply(r); }, false);
}

void XModifyPortraitDlg::OnSaveReply(const XResponse& reply) {
  // A lost reply: the account read again names the picture by its address. A new address is a
  // new picture; the same one cannot tell (an address need not change with its picture).
  const ChangeFate fate = FateOf(reply, [this](const Json::Value& data) -> std::optional<bool> {
    // With avatarUrl_ "a.png", an account that now names "b.png" proves the change, while "a.png"
    // or a record without the field gives no answer. The check never returns false.
    if (!data.isObject() || !data["avatar"].isString() || data["avatar"].asString() == avatarUrl_) return std::nullopt;
    return true;
  });
  // This fate changes nothing on screen: no tips, no button state, no closing.
  if (fate == ChangeFate::kStillNotCarriedOut) return;
  // No second upload while the first may still land.
  if (kit::SWindow* save = FindChildByName("bt_save")) save->EnableWindow(fate != ChangeFate::kCannotTellYet, true);
  if (fate != ChangeFate::kAnswered) account_ui::ShowTips(FateIcon(fate), L"3_94", FateTextId(fate));
  // A confirmed late success counts like a direct one. The announcement makes an open XUserWnd ask
  // for the account again.
  if (reply.IsSuccess() || CarriedOut(fate)) {
    account_ui::AnnounceUserInfoChanged();
    EndDialog(1);
    return;
  }
  // Only an answered refusal gets here without tips; the other fates have shown theirs above.
  if (fate == ChangeFate::kAnswered) account_ui::ShowTips("skin_icon_failed", L"3_94", L"");
}

bool XModifyPortraitDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT& result) {
  if (msg != win::WM_INITDIALOG) return false;
  OnInitDialog();
  result = 0;
  return true;
}

bool XModifyPortraitDlg::_HandleEvent(kit::EventArgs* evt) {
  if (evt->id != kit::EVT_CMD) return XDlg::_HandleEvent(evt);
  const std::string& name = evt->nameFrom;
  // Tested before the names, so a control with id 2 closes the dialog whatever it is called.
  if (evt->idFrom == 2) {
    Track("25_1_3");
    EndDialog(8);
  } else if (name == "zoom_out") {
    OnZoom(false);
  } else if (name == "zoom_in") {
    OnZoom(true);
  } else if (name == "bt_select") {
    OnSelectFile();
  } else if (name == "bt_save") {
    OnSave();
  } else {
    return XDlg::_HandleEvent(evt);
  }
  return true;
}
