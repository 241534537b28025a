// The wallet reply as the wallet window and order entry both read it: the voucher records with
// their texts from the language table, and the two voucher lists handed to the settings store.
//
// User-interface thread only (the translator).
#pragma once

#include <json/value.h>

#include "base/VoucherModels.h"

namespace wallet_data {

// The records of a reply's "data"; false, with out untouched, when it cannot be read whole.
bool Read(const Json::Value& data, WalletContents* out);
// The registration vouchers and the credit list (limit credits, then the normal credit) become
// the store's lists.
void Store(const WalletContents& wallet);

}  // namespace wallet_data
