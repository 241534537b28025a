// The phone dialog: binds a phone number to the account (mode 1) or changes the bound number with
// the account password (mode 2), each confirmed by an SMS code asked for on the page (59 s resend
// countdown on both send buttons). The area code is picked in the auto-complete drop-down, for
// which the dialog is the adapter. Success posts and broadcasts WM_USER_INFO_CHANGED and ends
// the dialog with 1; 8 when closed. Refusals show the server's text under the field concerned
// (under the pressed button for other refusals).
//
// Run modally by the user information window and the main window's "binAccount" link.
// User-interface thread only; late replies are dropped once the dialog is gone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "account/CodeCountdown.h"
#include "account/XAreaCodeAdapterBase.h"
#include "net/WeakFlag.h"
#include "ctrls/XDlg.h"

class XResponse;

class XModifyPhoneDlg : public XDlg, public XAreaCodeAdapterBase {
 public:
  // mode: 1 bind, 2 change.
  explicit XModifyPhoneDlg(int mode = 1);
  void SetPhone(const std::string& mobile) { mobile_ = mobile; }
  const std::string& SelectedAreaCode() const { return areaCode_; }

  int getCount() override { return static_cast<int>(areaCodes_.size()); }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override {
    FillAreaCodeRow(areaCodes_, position, item, xmlTemplate);
  }
  std::string GetColumnName(int column) const override { return AreaCodeColumnName(column); }
  void Filter(const std::wstring& text) override;
  void OnItemSelected(int row) override;
  int GetSelectedIndex() override { return AreaCodeRowOf(areaCodes_, areaCode_); }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;

 private:
  void OnInitDialog();
  void UpdateButtons();
  void OnSendCode(bool bind);
  void SendSmsCode();
  void OnBind();
  void OnChange();
  void OnSmsCodeReply(const XResponse& reply, const std::string& type);
  void OnBindReply(const XResponse& reply);
  void OnChangeReply(const XResponse& reply, bool change);
  void RedrawSendButtons();
  void ShowAreaCode();
  // The edit concerned is marked (when given); the text goes under it, else under the button.
  void ShowRefusal(kit::SWindow* edit, kit::SWindow* button, const std::string& text);
  kit::SWindow* InPage(kit::SWindow* page, const char* name) const;
  bool Visible(kit::SWindow* page) const { return page && page->IsVisible(); }

  std::shared_ptr<nbase::WeakFlag> weak_ = std::make_shared<nbase::WeakFlag>();
  kit::SWindow* bindPage_ = nullptr;
  kit::SWindow* changePage_ = nullptr;
  kit::SWindow* title_ = nullptr;
  std::vector<AreaCodeItem> areaCodes_;
  std::string areaCode_;
  kit::SWindow* errLabel_ = nullptr;
  std::string mobile_;
  std::string smsCode_;
  std::string password_;
  std::string smsType_;
  int mode_;
  CodeCountdown countdown_;
};
