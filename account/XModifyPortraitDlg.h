// The avatar dialog: shows the current avatar in the image editor, lets the user pick a picture
// file and zoom and move it, and uploads what the editor shows (PNG, Base64) as the new avatar.
// Result 1 after a successful upload (WM_USER_INFO_CHANGED posted to the main window and
// broadcast), 8 when closed; a failed upload shows the failure tips and keeps the dialog open.
//
// Run modally by the user information window. User-interface thread only; the download and the
// upload replies are dropped once the dialog is gone.
#pragma once

#include <memory>
#include <string>

#include "net/WeakFlag.h"
#include "ctrls/XDlg.h"

class SImageEditor;
class XResponse;
namespace gfx {
struct Image;
}

class XModifyPortraitDlg : public XDlg {
 public:
  explicit XModifyPortraitDlg(std::string avatarUrl);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;

 private:
  void OnInitDialog();
  void OnAvatarLoaded(const gfx::Image& image);
  void OnZoom(bool in);
  void OnSelectFile();
  void OnSave();
  void OnSaveReply(const XResponse& reply);

  std::shared_ptr<nbase::WeakFlag> weak_ = std::make_shared<nbase::WeakFlag>();
  SImageEditor* editor_ = nullptr;
  std::string avatarUrl_;
};
