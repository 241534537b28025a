/*
 * Joins the wallet reply's reader to the language table and hands its lists to the settings store.
 * Read fills only the caller's records; the store changes when Store is called.
 */
#include "wallet/WalletData.h"

#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "platform/kit/Text.h"
#include "ctrls/PopupUi.h"

namespace wallet_data {

bool Read(const Json::Value& data, WalletContents* out) {
  // The popup helpers work with wide text, so the values are widened on the way in and the
  // finished text converted back to UTF-16 for the reader.
  const VoucherTextFormat format = [](std::u16string_view id, const std::vector<std::string>& values) {
    std::vector<std::wstring> wide;
    for (const std::string& value : values) wide.push_back(kit::Utf8ToW(value));
    return Utf8ToUtf16(kit::WToUtf8(popup_ui::Format(popup_ui::W16(std::u16string(id)), wide)));
  };
  return ReadWalletReply(data, format, out);
}

void Store(const WalletContents& wallet) {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  store.SetVoucherList(wallet.regVouchers);
  store.SetCreditVoucherList(wallet.CreditList());
}

}  // namespace wallet_data
