#include "drawtool/CDrawToolData.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/FileUtil.h"
#include "base/JsonUtil.h"
#include "base/TimeUtil.h"
#include "platform/kit/SLogger.h"

namespace {

// Taken during static initialisation, as the shell expects: the store outlives every window.
CDrawToolData* const g_store = CDrawToolData::GetInstance();

constexpr const char* kTag = "drawtool";

std::string Now() { return FormatCompactDateTime(MicroTime::Now().ToUnixSeconds()); }

bool IsEmptyText(const std::string& text) { return text.empty() || text == "null"; }

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

CDrawToolData* CDrawToolData::GetInstance() {
  static CDrawToolData store;
  return &store;
}

std::string CDrawToolData::DataKey(const std::string& code) {
  // Codes come from the server: every byte but letters, digits, "_", "-" and "." is written as
  // %XX, so no code can name a folder or leave the drawing folder, and plain codes keep the
  // names their files always had.
  std::string key = "key_draw_data_";
  for (unsigned char c : code) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' || c == '.') {
      key += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      key += hex;
    }
  }
  return key;
}

std::string CDrawToolData::IndexPath() const { return folder_ + "drawtool/key_draw_index.idx"; }

std::string CDrawToolData::DataPath(const std::string& code) const {
  return folder_ + "drawtool/" + DataKey(code) + ".draw";
}

void CDrawToolData::LoadIndex(const std::string& userFolder) {
  (void)g_store;
  index_.clear();
  cache_.clear();
  folder_ = userFolder;
  if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') folder_ += '/';
  if (folder_.empty()) return;
  ParseIndex(ReadFileToString(IndexPath()));
}

void CDrawToolData::ParseIndex(const std::string& text) {
  if (text.size() > kMaxFileBytes) return;
  Json::Value root;
  if (!text.empty()) {
    root = ParseJson(text);
    if (root.isNull()) {
      KIT_LOG(kit::LogLevel::Warn, kTag, "drawing index unreadable, kept as it was");
      return;
    }
  }
  if (root.isNull()) {
    index_.clear();
    return;
  }
  if (!root.isObject() || !root["index"].isArray() || root["index"].size() > kMaxIndexEntries) return;
  index_.clear();
  for (const Json::Value& e : root["index"]) {
    if (!e.isObject() || e.size() < 2 || !e["goods"].isString() || !e["updatetime"].isString()) continue;
    index_[e["goods"].asString()] = {e["goods"].asString(), e["updatetime"].asString()};
  }
}

void CDrawToolData::AddListener(IGoodsExtraDataListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void CDrawToolData::RemoveListener(IGoodsExtraDataListener* listener) { std::erase(listeners_, listener); }

void CDrawToolData::NotifyListeners(const std::string& code, IGoodsExtraDataListener* except) {
  // A listener may go (a chart closes) while others are told.
  const std::vector<IGoodsExtraDataListener*> copy = listeners_;
  for (IGoodsExtraDataListener* l : copy)
    if (l != except && std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
      l->OnGoodsExtraData(code);
}

void CDrawToolData::LoadGoods(const std::string& code) {
  if (folder_.empty()) return;
  auto indexed = index_.find(code);
  auto cached = cache_.find(code);
  if (indexed != index_.end()) {
    const bool fresh = cached != cache_.end() && cached->second.updatetime >= indexed->second.updatetime;
    // A file that cannot be read leaves what the charts show as it is.
    if (fresh || ReadDataFile(code) || cache_.count(code)) NotifyListeners(code);
    return;
  }
  // An instrument missing from the index (a damaged or lost index) still has its file read.
  if (cached != cache_.end() || ReadDataFile(code)) NotifyListeners(code);
}

bool CDrawToolData::ReadDataFile(const std::string& code) {
  const std::string path = DataPath(code);
  if (!Exists(path)) return false;
  DrawData data;
  if (!ParseDataFile(ReadFileToString(path), &data)) {
    Refuse(path);
    return false;
  }
  const std::string goods = data.goods;
  cache_[goods] = std::move(data);
  return true;
}

void CDrawToolData::Refuse(const std::string& path) const {
  KIT_LOG(kit::LogLevel::Warn, kTag, "drawing file refused, kept aside: " + path);
  // Kept beside, not deleted: the trader's drawings are never thrown away unseen.
  std::rename(path.c_str(), (path + ".bad").c_str());
}

bool CDrawToolData::ParseDataFile(const std::string& text, DrawData* out) const {
  if (text.empty() || text.size() > kMaxFileBytes) return false;
  const Json::Value root = ParseJson(text);
  if (!root.isObject()) return false;
  const Json::Value& tools = root["tools"];
  if (!tools.isArray() || tools.size() > kMaxPeriods) return false;
  out->ver = root["ver"].isInt() ? root["ver"].asInt() : 0;
  out->goods = root["goods"].isString() ? root["goods"].asString() : std::string();
  out->checksum = root["checksum"].isInt() ? root["checksum"].asInt() : 0;
  out->changed = false;
  out->fromFile = true;
  for (const Json::Value& element : tools) {
    // One member, the period, holding the period's tools.
    if (!element.isObject() || element.size() != 1) return false;
    const std::string period = element.getMemberNames().front();
    const Json::Value& list = element[period];
    if (period.empty() || !list.isArray() || list.size() > kMaxToolsPerPeriod) return false;
    for (const Json::Value& tool : list) {
      if (!tool.isObject()) return false;
      const Json::Value& lc = tool["lc"];
      if (!lc.isNull() && (!lc.isInt() || lc.asInt() < 0 || lc.asInt() > 64)) return false;
    }
    out->drawings[period] = JsonToString(element);
  }
  return true;
}

void CDrawToolData::GetDrawing(const std::string& code, const std::string& period, std::string& text) const {
  text.clear();
  auto cached = cache_.find(code);
  if (cached == cache_.end()) return;
  auto drawing = cached->second.drawings.find(period);
  if (drawing != cached->second.drawings.end()) text = drawing->second;
}

void CDrawToolData::SetDrawing(const std::string& code, const std::string& period, const std::string& text) {
  DrawData& data = cache_[code];
  if (data.goods.empty()) data.goods = code;
  data.changed = true;
  data.updatetime = Now();
  data.drawings[period] = text;
}

std::string CDrawToolData::BuildDataJson(const DrawData& data) const {
  Json::Value root(Json::objectValue);
  root["ver"] = data.ver;
  root["goods"] = data.goods;
  root["checksum"] = data.checksum;
  Json::Value& tools = root["tools"] = Json::Value(Json::arrayValue);
  for (const auto& [period, text] : data.drawings) {
    if (IsEmptyText(text)) continue;
    Json::Value element = ParseJson(text);
    if (!element.isNull()) tools.append(element);
  }
  return JsonToString(root);
}

void CDrawToolData::SaveGoods(const std::string& code, IGoodsExtraDataListener* from) {
  if (folder_.empty()) return;
  auto cached = cache_.find(code);
  if (cached == cache_.end()) return;
  DrawData& data = cached->second;
  // Drawings made before the file was ever read keep the file's other periods.
  if (!data.fromFile) {
    DrawData onDisk;
    const std::string path = DataPath(code);
    if (Exists(path) && ParseDataFile(ReadFileToString(path), &onDisk))
      for (auto& [period, text] : onDisk.drawings) data.drawings.emplace(period, text);
    data.fromFile = true;
  }
  const bool empty = std::all_of(data.drawings.begin(), data.drawings.end(),
                                 [](const auto& d) { return IsEmptyText(d.second); });
  if (data.changed) {
    if (empty) {
      std::remove(DataPath(code).c_str());
    } else if (!SaveStringToFile(DataPath(code), BuildDataJson(data))) {
      KIT_LOG(kit::LogLevel::Warn, kTag, "drawing file not written: " + DataPath(code));
    }
  }
  if (empty) {
    cache_.erase(cached);
    index_.erase(code);
  } else {
    index_[code] = {code, Now()};
  }
  SaveIndex();
  NotifyListeners(code, from);
}

void CDrawToolData::SaveIndex() {
  if (index_.empty()) {
    std::remove(IndexPath().c_str());
    return;
  }
  Json::Value root(Json::objectValue);
  Json::Value& list = root["index"] = Json::Value(Json::arrayValue);
  for (const auto& [code, entry] : index_) {
    Json::Value e(Json::objectValue);
    e["goods"] = entry.goods;
    e["updatetime"] = entry.updatetime;
    list.append(e);
  }
  if (!SaveStringToFile(IndexPath(), JsonToString(root)))
    KIT_LOG(kit::LogLevel::Warn, kTag, "drawing index not written: " + IndexPath());
}
