/*
 * Converts a header's columns to a JSON array and back, with the user data manager as the store.
 * Saving writes one object per item. Loading first merges stored and current values into local
 * vectors and checks them, and only then touches the header, so a rejected value changes nothing.
 */
#include "ctrls/ListHeaderLayout.h"

#include <vector>

#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SHeaderCtrl.h"

std::string SaveHeaderLayout(const kit::SHeaderCtrl* header, const std::string& settingsKey) {
  Json::Value items(Json::arrayValue);
  std::string usage;
  // A null header skips the loop, so an empty array is stored, which LoadHeaderLayout refuses.
  for (int i = 0; header && i < header->GetItemCount(); ++i) {
    kit::SHDITEM item;
    item.mask = kit::SHDI_WIDTH | kit::SHDI_ORDER | kit::SHDI_WEIGHT | kit::SHDI_RAWTEXT;
    header->GetItem(i, &item);
    const std::string caption = kit::WToUtf8(item.text);
    Json::Value o;
    o["o"] = item.iOrder;
    o["x"] = item.cx;
    o["w"] = static_cast<double>(item.weight);
    o["t"] = caption;
    items.append(o);
    usage += caption + "|";
  }
  CUserDataMgr::GetInstance().SetUserValue(settingsKey, JsonToString(items));
  return usage;
}

bool LoadHeaderLayout(kit::SHeaderCtrl* header, const std::string& settingsKey) {
  if (!header) return false;
  const Json::Value items = ParseJson(CUserDataMgr::GetInstance().GetUserValue(settingsKey));
  const int count = header->GetItemCount();
  if (!items.isArray() || items.empty()) return false;
  // Items without a stored element keep their place: the stored positions plus theirs must
  // still name every place once.
  std::vector<int> order(count), width(count);
  std::vector<std::wstring> caption(count);
  for (int i = 0; i < count; ++i) {
    kit::SHDITEM item;
    item.mask = kit::SHDI_WIDTH | kit::SHDI_ORDER | kit::SHDI_RAWTEXT;
    header->GetItem(i, &item);
    order[i] = item.iOrder;
    width[i] = item.cx;
    caption[i] = item.text;
    // Items beyond the stored elements go on with the order, width and caption just read from the
    // header.
    if (i >= static_cast<int>(items.size())) continue;
    const Json::Value& e = items[i];
    if (!e.isObject()) return false;
    const Json::Value& o = e["o"];
    const Json::Value& x = e["x"];
    if (!o.isInt() || !x.isInt() || x.asInt() < 0 || (e.isMember("t") && !e["t"].isString())) return false;
    order[i] = o.asInt();
    width[i] = x.asInt();
    if (e.isMember("t")) caption[i] = kit::Utf8ToW(e["t"].asString());
  }
  // The places must form a permutation of 0 to count - 1. With three items and stored places 2 and
  // 0, the third item still at 2 makes a duplicate and the layout is refused.
  std::vector<bool> seen(count, false);
  for (int place : order) {
    if (place < 0 || place >= count || seen[place]) return false;
    seen[place] = true;
  }
  for (int i = 0; i < count; ++i) {
    kit::SHDITEM item;
    item.mask = kit::SHDI_WIDTH | kit::SHDI_RAWTEXT;
    item.cx = width[i];
    item.text = caption[i];
    header->SetItem(i, item);
  }
  // A move shifts the items between; placing them by ascending place leaves the placed ones be.
  std::vector<int> itemAt(count);
  // Inverts the mapping from item to place into place to item: order {2, 0, 1} gives itemAt {1, 2,
  // 0}.
  for (int i = 0; i < count; ++i) itemAt[order[i]] = i;
  for (int place = 0; place < count; ++place) {
    kit::SHDITEM item;
    item.mask = kit::SHDI_ORDER;
    item.iOrder = place;
    header->SetItem(itemAt[place], item);
  }
  return true;
}
