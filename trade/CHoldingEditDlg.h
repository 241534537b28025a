// What the position and pending-order edit dialogs share: OK sends the change through a
// CHoldingUpdater and does not end the dialog before the broker has answered, OK's state and
// text while a change is under way or being checked, a notice line ("lb_notice"), and the
// dialog's end. A lost reply's outcome that comes after the dialog ended is told in a tips
// window. User-interface thread only.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "net/WeakFlag.h"
#include "platform/kit/SHostDialog.h"
#include "trade/CHoldingUpdater.h"

class CHoldingEditDlg : public kit::SHostDialog {
 public:
  // How the dialog ended (0 while open).
  int Result() const { return result_; }
  bool Busy() const { return updater_->Busy() || checking_; }

  bool _HandleEvent(kit::EventArgs* evt) override;

 protected:
  CHoldingEditDlg(std::string layout, CHoldingUpdater::Kind kind, const char* cancelEvent);

  virtual void OnSubmit() = 0;
  // How a change ended; the dialog is refreshed afterwards unless it ended.
  virtual void OnEditEnd(const EditResult& r) = 0;
  // Recomputes the levels and sets OK (UpdateOk).
  virtual void Refresh() = 0;

  // Sends the change of holding id; false (and the trader told) when it could not go out.
  bool SendChange(int64_t id, const Json::Value& params, CHoldingUpdater::Shows shows);
  // OK is enabled when the dialog is ready and no change is under way.
  void UpdateOk(bool ready);
  void End(int result);
  void ShowNotice(const std::wstring& text, bool error);
  kit::SWindow* Child(const char* name) const { return FindChildByName(name); }
  bool Checked(const char* name) const;

  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();  // replies and quotes test it

 private:
  // A change whose outcome came after the dialog ended: the trader learns it in a tips window.
  static void TellAfterClosing(const EditResult& r, CHoldingUpdater::Kind kind);

  CHoldingUpdater::Kind kind_;
  std::shared_ptr<CHoldingUpdater> updater_;
  const char* cancelEvent_;
  bool checking_ = false;
  int result_ = 0;
};
