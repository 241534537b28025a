/*
 * Changes the favourites list on the client first, then sends it to the server. An edit turns its
 * code into a key, is applied to codes_ and goes to Changed, which syncs the list when it is
 * loaded for the signed-in user. Otherwise the edit waits in pending_ while the list is fetched,
 * and LoadFromJson replays it on the server's version. Requests carry flag_, so replacing the flag
 * cuts off outstanding replies. Codes are resolved through the catalogue, which must be filled
 * before a list is loaded.
 */
#include "quote/CGoodsZXGManager.h"

#include <algorithm>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/win/Message.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsModels.h"
#include "quote/IGoods.h"
#include "quote/QuoteShell.h"

CGoodsZXGManager& CGoodsZXGManager::GetInstance() {
  static CGoodsZXGManager instance;
  return instance;
}

CGoodsZXGManager::CGoodsZXGManager(CGoodsManagerNew* catalog, XHttpClient* http, CUserDataMgr* users)
    : catalog_(catalog ? catalog : &CGoodsManagerNew::GetInstance()),
      http_(http ? http : &XHttpClient::GetInstance()),
      users_(users ? users : &CUserDataMgr::GetInstance()) {}

CGoodsZXGManager::~CGoodsZXGManager() = default;

std::string CGoodsZXGManager::CurrentUser() const { return users_->GetAccount().uuid; }

// The account is read at each call, so a change of user makes the held list count as not loaded
// even before SetUser runs.
bool CGoodsZXGManager::LoadedForCurrentUser() const { return loaded_ && owner_ == CurrentUser(); }

// A code the catalogue does not know comes back unchanged, so an empty code stays empty and the
// adding and moving callers can reject it.
std::string CGoodsZXGManager::Key(const std::string& code) const {
  IGoods* g = catalog_->FindGoodsA(code);
  if (!g || g->GetCode().empty()) return code;
  return g->GetCode();
}

bool CGoodsZXGManager::IsListed(const std::string& code) const {
  return std::find(codes_.begin(), codes_.end(), Key(code)) != codes_.end();
}

void CGoodsZXGManager::SetMark(const std::string& key, bool favorite) const {
  if (IGoods* g = catalog_->FindGoodsA(key)) g->SetFavorite(favorite ? 1 : 0);
}

bool CGoodsZXGManager::ReadCodes(const std::string& text, std::vector<std::string>* codes, bool* listed) const {
  std::vector<ExchangeModel> groups;
  if (!ReadExchangeModels(text, &groups)) return false;
  *listed = !groups.empty();
  codes->clear();
  if (groups.empty()) return true;
  // Each product is tried by code, then by name. With an unfilled catalogue all of them are
  // dropped while listed stays true, and LoadFromJson would then empty the list.
  for (const CodeModel& product : groups.front().codeList) {
    IGoods* g = catalog_->FindGoodsA(product.code);
    if (!g) g = catalog_->FindGoodsA(product.name);
    if (!g) continue;
    const std::string key = g->GetCode().empty() ? product.code : g->GetCode();
    // A list written by an older client may name one instrument by both of its codes.
    if (std::find(codes->begin(), codes->end(), key) != codes->end()) continue;
    codes->push_back(key);
  }
  return true;
}

// An array without groups still counts as loaded: owner_ and loaded_ are set, while codes_ and the
// marks are not replaced. Only text that cannot be read returns false.
bool CGoodsZXGManager::LoadFromJson(const std::string& text) {
  std::vector<std::string> codes;
  bool listed = false;
  if (!ReadCodes(text, &codes, &listed)) return false;
  owner_ = CurrentUser();
  loaded_ = true;
  if (listed) {
    for (const std::string& old : codes_) {
      if (std::find(codes.begin(), codes.end(), old) == codes.end()) SetMark(old, false);
    }
    for (const std::string& key : codes) SetMark(key, true);
    codes_ = std::move(codes);
  }
  if (!pending_.empty()) {
    // Edits made before this user's list was known go on top of it.
    bool changed = false;
    // Apply stands before the "or": the other way round, the first change would short-circuit the
    // later edits and they would be lost.
    for (const PendingEdit& e : pending_) changed = Apply(e.kind, e.code) || changed;
    pending_.clear();
    if (changed) SyncToServer();
  }
  return true;
}

void CGoodsZXGManager::SetUser(const std::string& uuid) {
  if (uuid == owner_) return;
  // The marks go first, because codes_ is the only record of which instruments carry one.
  for (const std::string& key : codes_) SetMark(key, false);
  codes_.clear();
  pending_.clear();
  owner_ = uuid;
  loaded_ = false;
  // The reply that would clear this is cut off with the old flag; left true, it would block
  // fetching for the new user.
  fetching_ = false;
  flag_ = std::make_shared<nbase::WeakFlag>();  // late replies belong to the previous user
}

void CGoodsZXGManager::GetFavoriteGoods(std::vector<IGoods*>& out) const {
  out.clear();
  for (const std::string& key : codes_) {
    if (IGoods* g = catalog_->FindGoodsA(key)) out.push_back(g);
  }
}

// Adding a listed key or removing an unlisted one reports no change, but Move reports one even
// when the key is already in front. Moving C in A,B,C gives C,A,B.
bool CGoodsZXGManager::Apply(Edit kind, const std::string& key) {
  auto it = std::find(codes_.begin(), codes_.end(), key);
  switch (kind) {
    case Edit::Add:
      if (it != codes_.end()) return false;
      codes_.insert(codes_.begin(), key);
      return true;
    case Edit::Move:
      if (it != codes_.end()) codes_.erase(it);
      codes_.insert(codes_.begin(), key);
      return true;
    case Edit::Remove:
      if (it == codes_.end()) return false;
      codes_.erase(it);
      return true;
  }
  return false;
}

void CGoodsZXGManager::Changed(Edit kind, const std::string& key) {
  if (LoadedForCurrentUser()) {
    SyncToServer();
    return;
  }
  pending_.push_back({kind, key});
  FetchThenSync();
}

void CGoodsZXGManager::AddFavorite(const std::string& code) {
  const std::string key = Key(code);
  if (key.empty() || !Apply(Edit::Add, key)) return;
  Changed(Edit::Add, key);
}

void CGoodsZXGManager::MoveToFront(const std::string& code) {
  const std::string key = Key(code);
  if (key.empty()) return;
  Apply(Edit::Move, key);
  Changed(Edit::Move, key);
}

void CGoodsZXGManager::RemoveFavorite(const std::string& code) {
  const std::string key = Key(code);
  if (!Apply(Edit::Remove, key)) return;
  IGoods* g = catalog_->FindGoodsA(key);
  if (!g) return;  // nothing the catalogue offers: the server does not list it either
  g->SetFavorite(0);
  Changed(Edit::Remove, key);
}

std::string CGoodsZXGManager::ProductsText() const {
  std::string text;
  for (const std::string& key : codes_) text += key + ",";
  return text;
}

void CGoodsZXGManager::SyncToServer() {
  const uint64_t sync = ++syncs_;
  // The reply may arrive after further edits, so it takes along its own number and a copy of the
  // list as sent. A plain failure leaves the local list as it is and announces nothing.
  http_->UpdateFavorite(ProductsText(), flag_, [this, sync, sent = codes_](const XResponse& reply) {
    if (reply.IsUnconfirmed()) {
      SettleLostSync(reply, sent, sync);
      return;
    }
    if (!reply.IsSuccess()) return;
    Announce();
  });
}

void CGoodsZXGManager::SettleLostSync(const XResponse& reply, const std::vector<std::string>& sent, uint64_t sync) {
  std::vector<std::string> server;
  bool listed = false;
  const bool read = reply.Reread() && ReadCodes(reply.Reread()->GetText(), &server, &listed) && listed;
  // Without a readable list the check gives no answer. Otherwise the order counts as well as the
  // codes: A,B sent against B,A read is a mismatch.
  const ChangeFate fate = FateOf(reply, [&](const Json::Value&) -> std::optional<bool> {
    if (!read) return std::nullopt;
    return server == sent;
  });
  // The stars show the broker's list, unless a later sync went out since: its reply settles it.
  if ((fate == ChangeFate::kNotCarriedOut || fate == ChangeFate::kCarriedOutLate) && sync == syncs_)
    LoadFromJson(reply.Reread()->GetText());
  if (fate == ChangeFate::kStillNotCarriedOut) return;
  // While the outcome is still uncertain no change is announced, but the trader is told.
  if (fate != ChangeFate::kUnconfirmed && fate != ChangeFate::kCannotTellYet) Announce();
  if (QuoteShell::Get().tellLostFavorites) QuoteShell::Get().tellLostFavorites(fate);
}

void CGoodsZXGManager::Announce() {
  win::PostMessage(AppServices::GetMainHwnd(), WM_FAVORITES_CHANGED, 0, 0);
  AppServices::BroadcastMessage(WM_FAVORITES_CHANGED, 0, 0);
}

void CGoodsZXGManager::FetchThenSync() {
  // One fetch serves all edits queued while it runs. Without a login the edits stay in pending_
  // until a later load.
  if (fetching_ || !http_->IsLogin()) return;
  fetching_ = true;
  http_->GetFavoriteList(flag_, [this](const XResponse& reply) {
    fetching_ = false;
    // A failed reply keeps the edits for the next load; nothing is sent over an unseen list.
    if (reply.IsSuccess()) LoadFromJson(reply.GetText());
  });
}
