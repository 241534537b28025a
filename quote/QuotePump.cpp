/*
 * Ties the quote channel to the catalogue: attach first, so that pumped records find their
 * instruments, then pump regularly. The short overloads pass in the program's own channel and
 * catalogue.
 */
#include "quote/QuotePump.h"

#include <utility>

#include "net/XNetClient.h"
#include "quote/CGoodsManagerNew.h"

void AttachCatalogToQuotes(XNetClient& channel, CGoodsManagerNew& catalog) { channel.SetCatalog(&catalog); }

void AttachCatalogToQuotes() { AttachCatalogToQuotes(XNetClient::GetInstance(), CGoodsManagerNew::GetInstance()); }

void PumpQuotes(XNetClient& channel) { channel.DispatchQuotes(); }

void PumpQuotes() { PumpQuotes(XNetClient::GetInstance()); }

void SubscribeGoods(IGoods* goods, const nbase::WeakFlagGuard& guard, GoodsUpdateCallback callback,
                    XNetClient& channel) {
  if (!goods || !callback) return;
  // The callback keeps the bare pointer, which holds because the catalogue deletes instruments
  // only at exit.
  channel.Subscribe(goods->GetName(), guard, [goods, callback = std::move(callback)] { callback(goods); });
}

void SubscribeGoods(IGoods* goods, const nbase::WeakFlagGuard& guard, GoodsUpdateCallback callback) {
  SubscribeGoods(goods, guard, std::move(callback), XNetClient::GetInstance());
}
