// The fixed side columns of the open-position and pending-order lists: the symbol column
// (TSymbolAdapter) and the operation column with a row's edit and close (or delete) buttons
// (TOPAdapter). Every row panel carries its row's full 64-bit orderId as item data; the owning
// list finds the row of a button through its panel. The owner keeps the adapters; the lists
// share them. User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/Text.h"
#include "platform/kit/controls/Adapter.h"
#include "platform/kit/controls/SItemPanel.h"
#include "quote/CGoodsManagerNew.h"
#include "trade/HoldingTexts.h"
#include "trade/HoldingsUi.h"

// Pending orders carry no voucher or registration-gift mark.
inline int32_t VoucherTypeOf(const PositionHoldModelV2& p) { return p.voucherType; }
inline int32_t VoucherTypeOf(const EntrustHoldModel&) { return 0; }
inline int32_t RegisterGiftOf(const PositionHoldModelV2& p) { return p.isRegisterGive; }
inline int32_t RegisterGiftOf(const EntrustHoldModel&) { return 0; }

template <class Row>
class TRowsAdapter : public kit::SMcAdapterBase {
 public:
  using RowPtr = std::shared_ptr<Row>;
  void SetData(const std::vector<RowPtr>& rows) {
    // The holdings are reloaded every few seconds: a list that was empty and stays so is not
    // laid out and drawn again each time. A list with rows is bound again, as what its rows
    // show follows the market too (prices, closed markets).
    if (rows.empty() && rows_.empty()) return;
    rows_ = rows;
    notifyDataSetChanged();
  }
  int getCount() override { return static_cast<int>(rows_.size()); }
  // The list gives each row panel this as its item data.
  intptr_t getItemData(int position) override { return static_cast<intptr_t>(GetOrderId(position)); }
  // The row's orderId; 0 outside the list.
  int64_t GetOrderId(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)]->orderId : 0;
  }
  // The row's instrument; null outside the list or for a code the catalogue lacks.
  IGoods* GetGoods(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return CGoodsManagerNew::GetInstance().FindGoodsA(rows_[static_cast<size_t>(row)]->code);
  }

 protected:
  // Builds the panel and answers the row, or null (panel hidden) past the end.
  const Row* Bind(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) {
    kit::InitPanel(panel, xmlTemplate);
    if (position < 0 || position >= getCount()) {
      panel->SetVisible(false);
      return nullptr;
    }
    const Row& row = *rows_[static_cast<size_t>(position)];
    panel->SetVisible(true);
    panel->SetItemData(static_cast<intptr_t>(row.orderId));
    return &row;
  }
  std::vector<RowPtr> rows_;
};

template <class Row>
class TSymbolAdapter : public TRowsAdapter<Row> {
 public:
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    if (const Row* row = this->Bind(position, panel, xmlTemplate))
      holdings_ui::SetChildText(panel, "code", holding_text::ProductNameText(*row));
  }
  std::string GetColumnName(int iCol) const override { return iCol == 0 ? "code" : ""; }
};

template <class Row>
class TOPAdapter : public TRowsAdapter<Row> {
 public:
  // Pending orders are not bound to trading hours.
  void SetSkipTradingHours(bool skip) { skipTradingHours_ = skip; }

  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    const Row* row = this->Bind(position, panel, xmlTemplate);
    if (!row) return;
    IGoods* goods = skipTradingHours_ ? nullptr : CGoodsManagerNew::GetInstance().FindGoodsA(row->code);
    const bool closed = goods && goods->IsTradingClosed();
    const std::wstring tip = closed ? kit::Utf8ToW(goods->GetStatusText()) : std::wstring();
    // Both rules hold: a closed market never enables an edit the row forbids, nor a close of a
    // row without a real id.
    const bool editable = VoucherTypeOf(*row) != 2 && RegisterGiftOf(*row) != 1;
    Enable(panel->FindChildByName("btn_edit"), editable && !closed, tip);
    Enable(panel->FindChildByName("btn_del"), row->orderId > 0 && !closed, tip);
  }
  std::string GetColumnName(int iCol) const override {
    static const char* const kColumns[] = {"op_wnd", "ex"};
    return iCol >= 0 && iCol < 2 ? kColumns[iCol] : "";
  }

 private:
  static void Enable(kit::SWindow* button, bool enable, const std::wstring& tip) {
    if (!button) return;
    button->EnableWindow(enable);
    button->SetToolTipText(tip);
  }
  bool skipTradingHours_ = false;
};
