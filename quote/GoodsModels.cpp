/*
 * Turns the server's JSON texts into plain models and writes a product list into the catalogue.
 * ReadArray parses the text and hands each element to a reader, which checks members one by one
 * through ReadText and ReadInt; the first wrong kind ends the whole read. FillCatalog then takes
 * the finished models, numbers the products by position and sets their fields on the instruments.
 */
#include "quote/GoodsModels.h"

#include <json/value.h>

#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/IGoodsManager.h"

namespace {

// False means only a wrong kind. A missing or null member is a success that leaves the default in
// out.
bool ReadText(const Json::Value& obj, const char* key, std::string* out) {
  if (!obj.isMember(key)) return true;
  const Json::Value& v = obj[key];
  if (v.isNull()) return true;
  if (!v.isString()) return false;
  *out = v.asString();
  return true;
}

template <class Int>
bool ReadInt(const Json::Value& obj, const char* key, Int* out) {
  if (!obj.isMember(key) || obj[key].isNull()) return true;
  const Json::Value& v = obj[key];
  // The width of the member picks the range check: 3000000000 is accepted for the 64-bit startTime
  // but fails the 32-bit tradeFlag instead of being cut off.
  if constexpr (sizeof(Int) == 8) {
    if (!v.isInt64()) return false;
    *out = v.asInt64();
  } else {
    if (!v.isInt()) return false;
    *out = v.asInt();
  }
  return true;
}

bool ReadCode(const Json::Value& obj, CodeModel* m) {
  return obj.isObject() && ReadText(obj, "excode", &m->excode) && ReadText(obj, "code", &m->code) &&
         ReadText(obj, "name", &m->name) && ReadInt(obj, "tradeFlag", &m->tradeFlag) &&
         ReadText(obj, "margin", &m->margin) && ReadText(obj, "mp", &m->mp) && ReadText(obj, "sell", &m->sell) &&
         ReadText(obj, "buy", &m->buy) && ReadText(obj, "last_close", &m->last_close) &&
         ReadInt(obj, "startTime", &m->startTime) && ReadInt(obj, "endTime", &m->endTime) &&
         ReadInt(obj, "id", &m->id) && ReadText(obj, "webName", &m->webName);
}

bool ReadGroup(const Json::Value& obj, ExchangeModel* m) {
  if (!obj.isObject() || !ReadText(obj, "excode", &m->excode) || !ReadText(obj, "exchangeName", &m->exchangeName) ||
      !ReadInt(obj, "type", &m->type)) {
    return false;
  }
  // A group without a product list is valid and stays empty; a list that is not an array fails.
  if (!obj.isMember("codeList") || obj["codeList"].isNull()) return true;
  const Json::Value& list = obj["codeList"];
  if (!list.isArray()) return false;
  for (const Json::Value& item : list) {
    CodeModel code;
    if (!ReadCode(item, &code)) return false;
    m->codeList.push_back(std::move(code));
  }
  return true;
}

template <class Model, class Reader>
bool ReadArray(const std::string& text, std::vector<Model>* out, Reader read) {
  const Json::Value root = ParseJson(text);
  if (!root.isArray()) return false;
  // Collected apart and moved to out only after the last element passed, so a failure half-way
  // leaves the caller's old list whole.
  std::vector<Model> models;
  models.reserve(root.size());
  for (const Json::Value& item : root) {
    Model m;
    if (!read(item, &m)) return false;
    models.push_back(std::move(m));
  }
  *out = std::move(models);
  return true;
}

}  // namespace

bool ReadExchangeModels(const std::string& text, std::vector<ExchangeModel>* out) {
  return ReadArray(text, out, ReadGroup);
}

bool ReadAreaCodeModels(const std::string& text, std::vector<AreaCodeModel>* out) {
  return ReadArray(text, out, ReadAreaCode);
}

std::vector<ExchangeGroup> FillCatalog(const std::vector<ExchangeModel>& groups, IGoodsManager& catalog) {
  std::vector<ExchangeGroup> out;
  out.reserve(groups.size());
  for (const ExchangeModel& group : groups) {
    ExchangeGroup record{group.type, group.exchangeName, {}};
    for (std::size_t j = 0; j < group.codeList.size(); ++j) {
      const CodeModel& p = group.codeList[j];
      // The third product (j = 2) of group type 4 gets 4 * 100000 + 2 + 1 = 400003. The id follows
      // the position, so a reordered list gives a product another id.
      const int32_t id = group.type * 100000 + static_cast<int32_t>(j) + 1;
      record.ids.push_back(id);
      // The 1 creates a missing instrument; one already there is updated in place, so pointers
      // held by windows stay good.
      IGoods* g = catalog.GetGoods(id, 1);
      g->SetValue(p.webName, GoodsFieldId::kWebName);
      g->SetType(group.type);
      g->SetTradeFlag(p.tradeFlag);
      g->SetValue(p.name, GoodsFieldId::kName);
      g->SetValue(p.code, GoodsFieldId::kCode);
      g->SetValue(p.mp, GoodsFieldId::kChangePercent);
      g->SetValue(p.margin, GoodsFieldId::kChange);
      // The product's buy price is the instrument's ask. GetDecimals counts the digits of this
      // text, so it also decides the price scale.
      g->SetValue(p.buy, GoodsFieldId::kAsk);
      g->SetValue(p.sell, GoodsFieldId::kBid);
      g->SetValue(p.last_close, GoodsFieldId::kPrevClose);
      g->SetValue(group.exchangeName, GoodsFieldId::kGroupName);
      g->productStartTime = p.startTime;
      g->productEndTime = p.endTime;
    }
    out.push_back(std::move(record));
  }
  return out;
}
