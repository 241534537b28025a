#include "drawtool/CDrawToolData.h"

#include <fstream>
#include <sstream>

#include "base/JsonUtil.h"

namespace {
// Taken during static initialisation, as the shell expects: the store outlives every window.
CDrawToolData* const g_store = CDrawToolData::GetInstance();
}  // namespace

CDrawToolData* CDrawToolData::GetInstance() {
  static CDrawToolData store;
  return &store;
}

void CDrawToolData::LoadIndex(const std::string& userFolder) {
  (void)g_store;
  index_.clear();
  folder_ = userFolder;
  if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') folder_ += '/';
  std::ifstream in(folder_ + "drawtool/key_draw_index.idx", std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  const Json::Value root = ParseJson(text.str());
  if (!root.isObject() || !root["index"].isArray()) return;
  for (const Json::Value& e : root["index"]) {
    if (!e.isObject() || !e["goods"].isString() || e["goods"].asString().empty()) continue;
    index_[e["goods"].asString()] = e["updatetime"].isString() ? e["updatetime"].asString() : std::string();
  }
}
