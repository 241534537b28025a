// The one process-wide instrument catalogue: every instrument the broker offers, in ascending
// id order (id = group type x 100000 + position in the group + 1, so group type, then the
// server's order). Filled by the product-list loads (FillCatalog in GoodsModels.h); the quote
// channel finds instruments here by code on every quote (it is the channel's IQuoteCatalog).
//
// Owns its instruments: they are only ever added, never removed or re-identified, and are
// deleted when the catalogue goes (process exit), so IGoods pointers stay valid for the run.
// Threads: user-interface thread only; takes no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/QuoteRecord.h"
#include "quote/IGoods.h"
#include "quote/IGoodsManager.h"

class CGoodsNew;

class CGoodsManagerNew : public IGoodsManager, public IQuoteCatalog {
 public:
  static CGoodsManagerNew& GetInstance();

  // Tests build catalogues of their own; the program uses GetInstance.
  CGoodsManagerNew();
  ~CGoodsManagerNew() override;
  CGoodsManagerNew(const CGoodsManagerNew&) = delete;
  CGoodsManagerNew& operator=(const CGoodsManagerNew&) = delete;

  IGoods* GetGoods(int32_t id, int create) override;
  void GetGoodsList(std::vector<IGoods*>& out, int64_t type) override;
  IGoods* GetPrevGoods(int32_t id) override;
  IGoods* GetNextGoods(int32_t id) override;

  // The first instrument (list order) whose primary code matches, else the first whose
  // secondary code does (CodeMatches); null for an empty code.
  IGoods* FindGoods(const std::u16string& code);
  // The same for a UTF-8 code.
  IGoods* FindGoodsA(const std::string& code) override;

  // Inserts in id order; false (and nothing kept) when the id is taken or the pointer null.
  bool AddGoods(std::unique_ptr<CGoodsNew> goods);
  std::size_t Count() const { return list_.size(); }

 private:
  int IndexOf(int32_t id) const;  // -1 when absent
  // Candidates of a code: list indexes whose code without blanks equals the key.
  using CodeIndex = std::unordered_map<std::u16string, std::vector<int>>;
  void RebuildIndexes();
  IGoods* FindIn(const CodeIndex& index, const std::u16string& code, bool primary);

  std::vector<std::unique_ptr<IGoods>> list_;
  CodeIndex byName_, byCode_;
  uint64_t indexedGeneration_ = ~0ull;
  std::size_t indexedCount_ = 0;
};

// Blank-tolerant code equality: blanks inside either text are skipped, case counts, both texts
// must end together (so a trailing blank on one side does not match); empty never matches.
bool CodeMatches(const std::u16string& a, const std::u16string& b);
