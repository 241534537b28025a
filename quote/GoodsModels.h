// The catalogue's reference data as the server sends it: the product list
// ("/api/quotation/symbol/list", its cache "cache/code.json", and the favourites reply of the
// same shape) and the telephone area codes ("/api/dict/login/country", "cache/areaCode.json"),
// plus the fill of the catalogue from a product list. Plain values; any thread for the readers,
// the user-interface thread for FillCatalog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/UserDataModels.h"

class IGoodsManager;

// One product of a group's "codeList".
struct CodeModel {
  std::string excode;
  std::string code;       // secondary code (field -2)
  std::string name;       // primary code, the symbol shown (field -1)
  int32_t tradeFlag = 0;
  std::string margin;     // change (-120)
  std::string mp;         // change percent (-140)
  std::string sell;       // bid (7)
  std::string buy;        // ask (6)
  std::string last_close; // previous close (0)
  int64_t startTime = 0;
  int64_t endTime = 0;
  int32_t id = 0;         // read, unused: the fill numbers instruments itself
  std::string webName;    // UTF-8
};

// One exchange group of the product list.
struct ExchangeModel {
  std::string excode;
  std::string exchangeName;
  int32_t type = 0;
  std::vector<CodeModel> codeList;
};

using AreaCodeModel = AreaCodeInfo;

// One exchange group of the catalogue as the symbol pane's tabs and the trade reference data
// keep it: its type, its name (UTF-8) and the ids of its instruments in the server's order.
struct ExchangeGroup {
  int32_t type = 0;
  std::string name;
  std::vector<int32_t> ids;
};

// A JSON array of objects, members by name (unknown members skipped, missing texts empty,
// missing numbers 0). Any other shape, or a member of the wrong kind, fails the whole read:
// false, out untouched.
bool ReadExchangeModels(const std::string& text, std::vector<ExchangeModel>* out);
bool ReadAreaCodeModels(const std::string& text, std::vector<AreaCodeModel>* out);

// Creates or updates the instrument of every product (id = group type x 100000 + position + 1)
// and answers the groups with their ids, in the list's order.
std::vector<ExchangeGroup> FillCatalog(const std::vector<ExchangeModel>& groups, IGoodsManager& catalog);
