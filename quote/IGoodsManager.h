// The instrument catalogue as windows look instruments up. See CGoodsManagerNew.h.
#pragma once

#include <cstdint>
#include <vector>

class IGoods;

class IGoodsManager {
 public:
  virtual ~IGoodsManager() = default;
  // The instrument with that id (binary search); when absent and create is set, a new one with
  // that id is made and inserted in id order; else null.
  virtual IGoods* GetGoods(int32_t id, int create) = 0;
  // Clears out; type 0: every instrument in id order; else those of that group type.
  virtual void GetGoodsList(std::vector<IGoods*>& out, int64_t type) = 0;
  // The neighbours of an id in list order, wrapping round; null on an empty catalogue.
  // Backwards skips instruments of a market above 5.
  virtual IGoods* GetPrevGoods(int32_t id) = 0;
  virtual IGoods* GetNextGoods(int32_t id) = 0;
};
