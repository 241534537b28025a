// How live quotes reach the instruments. The quote channel (net/XNetClient) keeps the latest
// record per code on its own thread; the main window's 250 ms timer calls PumpQuotes on the
// user-interface thread, which writes the records into the catalogue's instruments and then
// calls the subscribers. net/ knows the catalogue only as its IQuoteCatalog.
#pragma once

#include <string>

#include "net/WeakFlag.h"
#include "quote/IGoods.h"

class CGoodsManagerNew;
class XNetClient;

// Start-up: the channel looks codes up in this catalogue (the program's by default).
void AttachCatalogToQuotes(XNetClient& channel, CGoodsManagerNew& catalog);
void AttachCatalogToQuotes();

// The pump step of the 250 ms timer: applies every record received since the last call, then
// calls the live subscribers (nothing when no record arrived).
void PumpQuotes(XNetClient& channel);
void PumpQuotes();

// Subscribes the instrument's symbol (field -1) on the channel; the callback gets the
// instrument after every pump that applied quotes, while the guard lives.
void SubscribeGoods(IGoods* goods, const nbase::WeakFlagGuard& guard, GoodsUpdateCallback callback,
                    XNetClient& channel);
void SubscribeGoods(IGoods* goods, const nbase::WeakFlagGuard& guard, GoodsUpdateCallback callback);
