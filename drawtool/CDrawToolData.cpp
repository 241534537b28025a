#include "drawtool/CDrawToolData.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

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

enum class Read { kMissing, kTooLarge, kRead };

// A file no larger than the bound, whole; a larger one is not read at all.
Read ReadBounded(const std::string& path, std::string* text) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return Exists(path) ? Read::kRead : Read::kMissing;  // there but unreadable: empty
  if (size > CDrawToolData::kMaxFileBytes) return Read::kTooLarge;
  *text = ReadFileToString(path);
  return text->size() > CDrawToolData::kMaxFileBytes ? Read::kTooLarge : Read::kRead;
}

bool Fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

// The bounds of a data file's value, the same on writing as on reading: what is written is
// what a later sign-in reads back.
bool CheckDataRoot(const Json::Value& root, const std::string& code, std::string* why) {
  if (!root.isObject()) return Fail(why, "not an object");
  const Json::Value& goods = root["goods"];
  if (!goods.isString() || goods.asString() != code) return Fail(why, "stored for another instrument");
  const Json::Value& tools = root["tools"];
  if (!tools.isArray()) return Fail(why, "no tools");
  if (tools.size() > CDrawToolData::kMaxPeriods) return Fail(why, "too many periods");
  for (const Json::Value& element : tools) {
    // One member, the period, holding the period's tools.
    if (!element.isObject() || element.size() != 1) return Fail(why, "a period that is not one member");
    const std::string period = element.getMemberNames().front();
    const Json::Value& list = element[period];
    if (period.empty() || !list.isArray()) return Fail(why, "a period without a list");
    if (list.size() > CDrawToolData::kMaxToolsPerPeriod) return Fail(why, "too many tools in " + period);
    for (const Json::Value& tool : list) {
      if (!tool.isObject()) return Fail(why, "a tool that is not an object");
      const Json::Value& lc = tool["lc"];
      if (!lc.isNull() && (!lc.isInt() || lc.asInt() < 0 || lc.asInt() > 64)) return Fail(why, "a bad item count");
    }
  }
  return true;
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
  std::string text;
  switch (ReadBounded(IndexPath(), &text)) {
    case Read::kMissing: return;
    case Read::kTooLarge: Refuse(IndexPath(), "larger than an index may be"); return;
    case Read::kRead: ParseIndex(text); return;
  }
}

void CDrawToolData::ParseIndex(const std::string& text) {
  // The index only says how fresh each file is (every data file is read without it): a damaged
  // one is kept aside and rebuilt by the saves that follow, without troubling the trader.
  std::string why;
  const std::optional<Json::Value> root = ParseJsonWhole(text, &why);
  if (!root) {
    Refuse(IndexPath(), "not whole JSON: " + why);
    return;
  }
  static const Json::Value kNone;
  const Json::Value& list = root->isObject() ? (*root)["index"] : kNone;
  if (list.isNull() && (root->isNull() || root->isObject())) return;  // an empty index, as once written
  if (!list.isArray() || list.size() > kMaxIndexEntries) {
    Refuse(IndexPath(), "not an index");
    return;
  }
  index_.clear();
  for (const Json::Value& e : list) {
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
  DrawData data;
  if (!ParseDataFile(code, DataPath(code), &data)) return false;
  cache_[code] = std::move(data);
  return true;
}

bool CDrawToolData::ParseDataFile(const std::string& code, const std::string& path, DrawData* out) {
  std::string text, why;
  FileContent content;
  const Read read = ReadBounded(path, &text);
  if (read == Read::kMissing) return false;
  if (read == Read::kTooLarge) why = "larger than a drawing file may be";
  if (read == Read::kTooLarge || !ReadDataText(code, text, &content, &why)) {
    Tell(Notice::kDamaged, code, Refuse(path, why));
    return false;
  }
  out->ver = content.ver;
  out->checksum = content.checksum;
  out->goods = code;
  out->changed = false;
  out->fromFile = true;
  out->drawings = std::move(content.drawings);
  return true;
}

bool CDrawToolData::ReadDataText(const std::string& code, const std::string& text, FileContent* out, std::string* why) {
  if (text.size() > kMaxFileBytes) return Fail(why, "larger than a drawing file may be");
  std::string parseError;
  // Only the whole text: a file cut short read as far as it goes would be written back cut.
  const std::optional<Json::Value> root = ParseJsonWhole(text, &parseError);
  if (!root) return Fail(why, "not whole JSON: " + parseError);
  if (!CheckDataRoot(*root, code, why)) return false;
  const Json::Value& ver = (*root)["ver"];
  const Json::Value& checksum = (*root)["checksum"];
  out->ver = ver.isInt() ? ver.asInt() : 0;
  out->checksum = checksum.isInt() ? checksum.asInt() : 0;
  out->drawings.clear();
  for (const Json::Value& element : (*root)["tools"])
    out->drawings[element.getMemberNames().front()] = JsonToString(element);
  return true;
}

std::string CDrawToolData::Refuse(const std::string& path, const std::string& why) const {
  // Kept beside, not deleted, and never over an earlier refused file: the trader's drawings are
  // never thrown away unseen.
  std::string aside = path + ".bad";
  for (int n = 2; Exists(aside); ++n) {
    if (n > 1000) {
      KIT_LOG(kit::LogLevel::Error, kTag, "drawing file refused (" + why + "), no room to keep it aside: " + path);
      return {};
    }
    aside = path + ".bad-" + std::to_string(n);
  }
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    KIT_LOG(kit::LogLevel::Error, kTag, "drawing file refused (" + why + "), not moved aside: " + path);
    return {};
  }
  KIT_LOG(kit::LogLevel::Warn, kTag, "drawing file refused (" + why + "), kept aside: " + aside);
  return aside;
}

void CDrawToolData::Tell(Notice notice, const std::string& code, const std::string& keptAs) const {
  if (noticeSink_) noticeSink_(notice, code, keptAs);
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

bool CDrawToolData::BuildDataJson(const std::string& code, const DrawData& data, std::string* text,
                                  std::string* why) const {
  Json::Value root(Json::objectValue);
  root["ver"] = data.ver;
  root["goods"] = code;
  root["checksum"] = data.checksum;
  Json::Value& tools = root["tools"] = Json::Value(Json::arrayValue);
  for (const auto& [period, periodText] : data.drawings) {
    if (IsEmptyText(periodText)) continue;
    Json::Value element = ParseJson(periodText);
    if (!element.isNull()) tools.append(element);
  }
  if (!CheckDataRoot(root, code, why)) return false;
  *text = JsonToString(root);
  if (text->size() > kMaxFileBytes) return Fail(why, "larger than a drawing file may be");
  return true;
}

void CDrawToolData::SaveGoods(const std::string& code, IGoodsExtraDataListener* from) {
  if (folder_.empty()) return;
  auto cached = cache_.find(code);
  if (cached == cache_.end()) return;
  DrawData& data = cached->second;
  const std::string path = DataPath(code);
  // Drawings made before the file was ever read keep the file's other periods. A file that
  // cannot be read was kept aside by the reading; one that could not be moved is never
  // written over.
  if (!data.fromFile) {
    DrawData onDisk;
    if (ParseDataFile(code, path, &onDisk)) {
      for (auto& [period, text] : onDisk.drawings) data.drawings.emplace(period, text);
      data.ver = onDisk.ver;
      data.checksum = onDisk.checksum;
    } else if (Exists(path)) {
      KIT_LOG(kit::LogLevel::Error, kTag, "drawing file not written over: " + path);
      return;
    }
    data.fromFile = true;
  }
  const bool empty = std::all_of(data.drawings.begin(), data.drawings.end(),
                                 [](const auto& d) { return IsEmptyText(d.second); });
  if (data.changed) {
    std::string text, why;
    if (empty) {
      std::remove(path.c_str());
    } else if (!BuildDataJson(code, data, &text, &why)) {
      // A file the next sign-in would refuse is not written: the last good one stays, and the
      // drawings stay in this session's charts.
      KIT_LOG(kit::LogLevel::Warn, kTag, "drawing file not written (" + why + "): " + path);
      Tell(Notice::kTooLarge, code, std::string());
      NotifyListeners(code, from);
      return;
    } else if (!SaveStringToFile(path, text)) {
      KIT_LOG(kit::LogLevel::Warn, kTag, "drawing file not written: " + path);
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
