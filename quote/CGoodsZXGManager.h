// The user's favourite instruments ("watchlist"): an ordered list of instrument codes, front
// first, loaded from the server's favourites reply and sent back whole after every change.
// Every code is kept as the instrument's secondary code (field -2, IGoods::GetCode), whatever
// form the caller or the server used, so that add, move and remove always find a listed
// instrument. Each listed instrument carries the favourite mark.
//
// The list belongs to one user. LoadFromJson records the signed-in user as its owner; SetUser
// with another user empties it, so a failed reply never leaves the previous user's list in
// place. An edit made before the signed-in user's list was loaded is not sent over a list the
// client never saw: the server's list is fetched first and the edits are replayed on it.
//
// Threads: user-interface thread only (replies arrive through the HTTP client's drain).
// A successful sync posts 3030 to the main window and broadcasts it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/WeakFlag.h"

class CGoodsManagerNew;
class CUserDataMgr;
class IGoods;
class XHttpClient;
class XResponse;

class CGoodsZXGManager {
 public:
  static CGoodsZXGManager& GetInstance();

  // Tests give their own catalogue, client and store; null takes the program's.
  explicit CGoodsZXGManager(CGoodsManagerNew* catalog = nullptr, XHttpClient* http = nullptr,
                            CUserDataMgr* users = nullptr);
  ~CGoodsZXGManager();
  CGoodsZXGManager(const CGoodsZXGManager&) = delete;
  CGoodsZXGManager& operator=(const CGoodsZXGManager&) = delete;

  // The data of a favourites reply: an array of exchange groups whose first group lists the
  // favourites. A text that is not such an array, or an empty array, changes nothing (false).
  // Products the catalogue lacks are dropped.
  bool LoadFromJson(const std::string& text);
  // Empties the list (and the marks) when uuid is not the owner of the list held.
  void SetUser(const std::string& uuid);

  // Clears out; the instruments of the listed codes, in list order.
  void GetFavoriteGoods(std::vector<IGoods*>& out) const;
  const std::vector<std::string>& GetCodes() const { return codes_; }
  bool IsListed(const std::string& code) const;

  // Puts the code at the front unless listed (a first code is appended); syncs when changed.
  // The caller marks the instrument.
  void AddFavorite(const std::string& code);
  // Moves (or adds) the code to the front; syncs.
  void MoveToFront(const std::string& code);
  // Removes a listed code, clears its instrument's mark and syncs; nothing when not listed.
  void RemoveFavorite(const std::string& code);
  // Sends the list as "products" ("A,B," with the trailing comma). A sync whose reply was lost is
  // judged by the list read again: not carried out, the list and the marks become the broker's;
  // the trader is told through QuoteShell::tellLostFavorites.
  void SyncToServer();
  // The text SyncToServer sends.
  std::string ProductsText() const;

 private:
  enum class Edit { Add, Move, Remove };
  struct PendingEdit {
    Edit kind;
    std::string code;
  };

  // The instrument's secondary code when the catalogue knows the code in either form.
  std::string Key(const std::string& code) const;
  bool Apply(Edit kind, const std::string& key);  // true when the list changed
  void Changed(Edit kind, const std::string& key);
  void SetMark(const std::string& key, bool favorite) const;
  void FetchThenSync();
  // The codes of a favourites reply's first group as keys; listed false when it has no group.
  // False when the text is no such reply.
  bool ReadCodes(const std::string& text, std::vector<std::string>* codes, bool* listed) const;
  void SettleLostSync(const XResponse& reply, const std::vector<std::string>& sent, uint64_t sync);
  // Posts 3030 to the main window and broadcasts it.
  void Announce();
  std::string CurrentUser() const;
  bool LoadedForCurrentUser() const;

  CGoodsManagerNew* catalog_;
  XHttpClient* http_;
  CUserDataMgr* users_;
  std::vector<std::string> codes_;
  std::string owner_;
  bool loaded_ = false;
  std::vector<PendingEdit> pending_;
  bool fetching_ = false;
  uint64_t syncs_ = 0;  // syncs sent: a lost reply's list applies only to the latest
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
};
