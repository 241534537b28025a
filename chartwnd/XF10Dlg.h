// XF10Dlg: the product information window ("LAYOUT:XML_F10") of the instrument selected in the
// main window: its code and live price line, six profile texts of the company behind it and the
// product's label/value rows, the last two from the API server. Modeless; the main window owns
// the one object, creates its window hidden at start-up (CreateHidden) and shows it on request.
// While shown it follows the instrument's quotes and asks for the rows again every 2 s.
//
// User-interface thread only. A reply asked for another instrument than the one now shown is
// dropped. Registered for broadcasts from WM_INITDIALOG until destroyed.
#pragma once

#include <json/value.h>

#include "ctrls/XDlg.h"
#include "net/WeakFlag.h"

class IGoods;
class XResponse;
class XNetClient;

class XF10Dlg : public XDlg {
 public:
  static constexpr unsigned kRowsTimer = 10;
  static constexpr unsigned kRowsPeriodMs = 2000;

  // Null quotes take the program's channel.
  explicit XF10Dlg(XNetClient* quotes = nullptr);
  ~XF10Dlg() override;

  // Creates the window hidden, owned by owner, and initialises it.
  bool CreateHidden(win::HWND owner);
  void SetGoods(IGoods* goods);
  IGoods* GetGoods() const { return goods_; }

  void RequestParams();
  void RequestInfo();
  void ShowInfo();
  void ShowParams();
  void ShowQuote();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;
  void OnLanguageChanged() override;

 private:
  void OnShowWindow(bool shown);
  void SubscribeQuotes();
  void OnInfoReply(IGoods* asked, const XResponse& reply);
  void OnParamsReply(IGoods* asked, const XResponse& reply);

  XNetClient* quotes_;
  IGoods* goods_ = nullptr;
  nbase::WeakFlagPtr requestFlag_;
  nbase::WeakFlagPtr quoteFlag_;
  Json::Value profile_;
  Json::Value rows_;
};
