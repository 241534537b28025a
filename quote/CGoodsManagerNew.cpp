/*
 * Owns the instruments in one list sorted by id and finds them by id, by neighbour or by code
 * text. Lookups by id use binary search, so insertion has to keep the order. Lookups by text go
 * through two maps from blank-free names and codes to list positions; an insertion shifts those
 * positions, so the maps are rebuilt on the next text lookup once the count or the code generation
 * differs. A text lookup can therefore change the manager's state.
 */
#include "quote/CGoodsManagerNew.h"

#include <algorithm>

#include "base/StrCoding.h"
#include "quote/CGoodsNew.h"

namespace {

std::u16string WithoutBlanks(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (c != u' ') out.push_back(c);
  return out;
}

}  // namespace

// Passes over blanks met while comparing, so "EUR USD" matches "EURUSD". Both texts must be used
// up at the end: "EURUSD" does not match "EURUSDX". An empty text matches nothing.
bool CodeMatches(const std::u16string& a, const std::u16string& b) {
  if (a.empty() || b.empty()) return false;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == u' ') {
      ++i;
    } else if (b[j] == u' ') {
      ++j;
    } else if (a[i] == b[j]) {
      ++i;
      ++j;
    } else {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

CGoodsManagerNew& CGoodsManagerNew::GetInstance() {
  static CGoodsManagerNew instance;
  return instance;
}

CGoodsManagerNew::CGoodsManagerNew() = default;
CGoodsManagerNew::~CGoodsManagerNew() = default;

// lower_bound stops at the first id not below the key, so equality must still be tested: among 3,
// 7 and 9, a search for 8 stops at 9 and gives -1.
int CGoodsManagerNew::IndexOf(int32_t id) const {
  auto it = std::lower_bound(list_.begin(), list_.end(), id,
                             [](const std::unique_ptr<IGoods>& g, int32_t key) { return g->GetId() < key; });
  return it != list_.end() && (*it)->GetId() == id ? static_cast<int>(it - list_.begin()) : -1;
}

// Refuses null and an id already listed; a refused duplicate is destroyed on return, as the
// parameter owns it.
bool CGoodsManagerNew::AddGoods(std::unique_ptr<CGoodsNew> goods) {
  if (!goods) return false;
  const int32_t id = goods->GetId();
  auto it = std::lower_bound(list_.begin(), list_.end(), id,
                             [](const std::unique_ptr<IGoods>& g, int32_t key) { return g->GetId() < key; });
  if (it != list_.end() && (*it)->GetId() == id) return false;
  list_.insert(it, std::move(goods));
  return true;
}

IGoods* CGoodsManagerNew::GetGoods(int32_t id, int create) {
  const int index = IndexOf(id);
  if (index >= 0) return list_[static_cast<std::size_t>(index)].get();
  if (!create) return nullptr;
  auto goods = std::make_unique<CGoodsNew>();
  goods->SetId(id);
  // Taken before the move empties goods; the object itself stays put when the list grows.
  IGoods* raw = goods.get();
  AddGoods(std::move(goods));
  return raw;
}

void CGoodsManagerNew::GetGoodsList(std::vector<IGoods*>& out, int64_t type) {
  out.clear();
  out.reserve(list_.size());
  for (const auto& g : list_) {
    // Type 0 selects all instruments; the result keeps the order of ids.
    if (type == 0 || static_cast<int64_t>(g->GetType()) == type) out.push_back(g.get());
  }
}

IGoods* CGoodsManagerNew::GetPrevGoods(int32_t id) {
  const int b = IndexOf(id);
  auto eligible = [](const IGoods* g) { return g && static_cast<int8_t>(g->GetMarket()) <= 5; };
  for (int i = b - 1; i >= 0; --i)
    if (eligible(list_[static_cast<std::size_t>(i)].get())) return list_[static_cast<std::size_t>(i)].get();
  // Wraps round from the end down to the starting instrument itself. For an unknown id b is -1, so
  // this loop alone searches the whole list.
  for (int i = static_cast<int>(list_.size()) - 1; i >= std::max(b, 0); --i)
    if (eligible(list_[static_cast<std::size_t>(i)].get())) return list_[static_cast<std::size_t>(i)].get();
  return nullptr;
}

IGoods* CGoodsManagerNew::GetNextGoods(int32_t id) {
  const int b = IndexOf(id);
  // An unknown id gives b = -1, so the search begins at the first entry.
  for (int i = b + 1; i < static_cast<int>(list_.size()); ++i)
    if (list_[static_cast<std::size_t>(i)]) return list_[static_cast<std::size_t>(i)].get();
  for (int i = 0; i <= b; ++i)
    if (list_[static_cast<std::size_t>(i)]) return list_[static_cast<std::size_t>(i)].get();
  return nullptr;
}

void CGoodsManagerNew::RebuildIndexes() {
  byName_.clear();
  byCode_.clear();
  for (int i = 0; i < static_cast<int>(list_.size()); ++i) {
    const IGoods& g = *list_[static_cast<std::size_t>(i)];
    byName_[WithoutBlanks(g.GetNameText())].push_back(i);
    byCode_[WithoutBlanks(g.GetCodeText())].push_back(i);
  }
  indexedGeneration_ = CGoodsNew::CodeGeneration();
  indexedCount_ = list_.size();
}

IGoods* CGoodsManagerNew::FindIn(const CodeIndex& index, const std::u16string& code, bool primary) {
  auto it = index.find(WithoutBlanks(code));
  if (it == index.end()) return nullptr;
  for (int i : it->second) {  // ascending list order
    IGoods* g = list_[static_cast<std::size_t>(i)].get();
    // The map key only narrows the choice; CodeMatches decides, and among several matches the
    // lowest id wins.
    if (CodeMatches(code, primary ? g->GetNameText() : g->GetCodeText())) return g;
  }
  return nullptr;
}

IGoods* CGoodsManagerNew::FindGoods(const std::u16string& code) {
  if (code.empty() || list_.empty()) return nullptr;
  // The quote pump looks up every record by code: an index keyed by the code without blanks
  // narrows the two passes to the few instruments that can match.
  if (indexedGeneration_ != CGoodsNew::CodeGeneration() || indexedCount_ != list_.size()) RebuildIndexes();
  // Names take precedence: codes are tried when no name matches.
  if (IGoods* g = FindIn(byName_, code, true)) return g;
  return FindIn(byCode_, code, false);
}

IGoods* CGoodsManagerNew::FindGoodsA(const std::string& code) {
  if (code.empty()) return nullptr;
  return FindGoods(Utf8ToWide(code));
}
