#include "drawtool/CDrawToolData.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/FileUtil.h"
#include "base/JsonUtil.h"
#include "base/TimeUtil.h"
#include "drawtool/DrawFileWriter.h"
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

enum class Read { kMissing, kTooLarge, kRefused, kRead };

// A plain file no larger than the bound, whole; a larger one is not read at all, and what else
// stands there (a FIFO, a folder, a file closed to the user) is refused, with *why saying so.
Read ReadBounded(const std::string& path, std::string* text, std::string* why) {
  win::PlainFile file = win::ReadPlainFile(path, CDrawToolData::kMaxFileBytes);
  if (file.fault == win::PlainFile::kMissing) return Read::kMissing;
  if (file.fault == win::PlainFile::kTooLarge) return Read::kTooLarge;
  if (!file) {
    *why = file.why;
    return Read::kRefused;
  }
  *text = std::move(file.bytes);
  return Read::kRead;
}

bool Fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

bool CheckTool(const Json::Value& tool, std::string* why) {
  if (!tool.isObject()) return Fail(why, "a tool that is not an object");
  const Json::Value& lc = tool["lc"];
  if (!lc.isNull() && (!lc.isInt() || lc.asInt() < 0 || lc.asInt() > 64)) return Fail(why, "a bad item count");
  return true;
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
    for (const Json::Value& tool : list)
      if (!CheckTool(tool, why)) return false;
  }
  return true;
}

Json::Value DataRoot(const std::string& code, int ver, int checksum) {
  Json::Value root(Json::objectValue);
  root["ver"] = ver;
  root["goods"] = code;
  root["checksum"] = checksum;
  root["tools"] = Json::Value(Json::arrayValue);
  return root;
}

// ---- what a save keeps when the whole would go beyond the bounds ------------------------------

// One drawing of a period: its value and the compact text the file holds of it.
struct ToolText {
  Json::Value value;
  std::string text;
};

// A period's text as the charts write it, {"<period>":[tools]}: its tools; nullopt for a text
// of another shape.
std::optional<std::vector<ToolText>> ToolTexts(const std::string& period, const std::string& text) {
  Json::Value root = ParseJson(text);
  if (!root.isObject() || root.size() != 1 || !root.isMember(period) || !root[period].isArray()) return std::nullopt;
  std::vector<ToolText> tools;
  tools.reserve(root[period].size());
  for (Json::Value& tool : root[period]) {
    std::string compact = JsonToString(tool);
    tools.push_back({std::move(tool), std::move(compact)});
  }
  return tools;
}

std::string KindOf(const Json::Value& tool) {
  return tool.isObject() && tool["dt"].isString() ? tool["dt"].asString() : std::string();
}

// The first words of a text drawing, cut on a character boundary.
std::string NoteOf(const Json::Value& tool) {
  constexpr size_t kWords = 32;
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!tool.isObject() || !tool["txt"].isString() || !tool["txt"].getString(&begin, &end)) return {};
  const std::string_view text(begin, static_cast<size_t>(end - begin));
  size_t cut = 0;
  for (size_t chars = 0; cut < text.size() && chars < kWords; ++chars) {
    ++cut;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
  }
  return std::string(text.substr(0, cut)) + (cut < text.size() ? "\xE2\x80\xA6" : "");
}

// The file's size as tools are taken into it, with the bounds the reader applies. Sizes add up
// as the compact writer writes: {"day":[a,b]} inside "tools":[...], commas between.
class FileBudget {
 public:
  explicit FileBudget(size_t emptyFile) : bytes_(emptyFile) {}

  // Takes the tool when the file still keeps within every bound with it.
  bool Take(const std::string& period, const ToolText& tool) {
    if (!CheckTool(tool.value, nullptr)) return false;
    auto it = tools_.find(period);
    size_t added = tool.text.size();
    if (it == tools_.end()) {
      if (tools_.size() >= CDrawToolData::kMaxPeriods) return false;
      Json::Value element(Json::objectValue);
      element[period] = Json::Value(Json::arrayValue);
      added += JsonToString(element).size() + (tools_.empty() ? 0 : 1);
    } else {
      if (it->second >= CDrawToolData::kMaxToolsPerPeriod) return false;
      added += 1;
    }
    if (bytes_ + added > CDrawToolData::kMaxFileBytes) return false;
    bytes_ += added;
    ++tools_[period];
    return true;
  }

 private:
  size_t bytes_;
  std::map<std::string, unsigned> tools_;
};

struct Fitted {
  std::map<std::string, std::string> drawings;  // period -> text: what the file is to hold
  std::vector<CDrawToolData::Refused> refused;
};

// What of `drawings` a file can hold, given what it holds now (`stored`): first every tool it
// holds already, then the additions in order, each while it fits. A changed tool that does not
// fit keeps the form the file holds in its place (a tool keeps its place when changed).
Fitted FitDrawings(const std::string& code, const std::map<std::string, std::string>& drawings,
                   const std::map<std::string, std::string>& stored, int ver, int checksum) {
  struct Slot {
    ToolText tool;
    bool held = false;                  // the file holds it already
    std::optional<ToolText> earlier;    // the form the file holds of a changed tool
    bool kept = false;
    bool earlierKept = false;
  };
  struct Period {
    std::string name;
    std::vector<Slot> slots;
  };
  Fitted fitted;
  std::vector<Period> periods;
  for (const auto& [period, text] : drawings) {
    if (IsEmptyText(text)) continue;
    std::optional<std::vector<ToolText>> tools = ToolTexts(period, text);
    if (!tools) {
      fitted.refused.push_back({period, std::string(), std::string()});
      continue;
    }
    auto held = stored.find(period);
    std::vector<ToolText> heldTools;
    if (held != stored.end())
      if (std::optional<std::vector<ToolText>> t = ToolTexts(period, held->second)) heldTools = std::move(*t);
    std::map<std::string_view, std::vector<size_t>> heldAt;  // text -> positions in the file, last first
    for (size_t j = heldTools.size(); j-- > 0;) heldAt[heldTools[j].text].push_back(j);
    std::vector<bool> matched(heldTools.size(), false);
    Period p{period, {}};
    for (ToolText& tool : *tools) {
      Slot slot;
      auto at = heldAt.find(tool.text);
      if (at != heldAt.end() && !at->second.empty()) {
        slot.held = true;
        matched[at->second.back()] = true;
        at->second.pop_back();
      }
      slot.tool = std::move(tool);
      p.slots.push_back(std::move(slot));
    }
    for (size_t i = 0; i < p.slots.size() && i < heldTools.size(); ++i) {
      Slot& slot = p.slots[i];
      if (slot.held || matched[i] || KindOf(heldTools[i].value) != KindOf(slot.tool.value)) continue;
      slot.earlier = std::move(heldTools[i]);
      matched[i] = true;
    }
    periods.push_back(std::move(p));
  }

  FileBudget budget(JsonToString(DataRoot(code, ver, checksum)).size());
  for (Period& p : periods)
    for (Slot& slot : p.slots)
      if (slot.held) slot.kept = budget.Take(p.name, slot.tool);
  for (Period& p : periods)
    for (Slot& slot : p.slots) {
      if (slot.held && slot.kept) continue;
      if (!slot.held && (slot.kept = budget.Take(p.name, slot.tool))) continue;
      fitted.refused.push_back({p.name, KindOf(slot.tool.value), NoteOf(slot.tool.value)});
      if (slot.earlier) slot.earlierKept = budget.Take(p.name, *slot.earlier);
    }

  for (const Period& p : periods) {
    std::string list;
    for (const Slot& slot : p.slots) {
      const ToolText* tool = slot.kept ? &slot.tool : slot.earlierKept ? &*slot.earlier : nullptr;
      if (!tool) continue;
      if (!list.empty()) list += ',';
      list += tool->text;
    }
    if (list.empty()) continue;
    fitted.drawings[p.name] = "{" + JsonToString(Json::Value(p.name)) + ":[" + list + "]}";
  }
  return fitted;
}

}  // namespace

CDrawToolData::CDrawToolData() : writer_(std::make_unique<DrawFileWriter>()) {
  // The logger is made first so that it is gone only after the store: the writer's last writes,
  // at the program's end, may still log.
  (void)kit::SLogger::Get();
}

CDrawToolData::~CDrawToolData() = default;

void CDrawToolData::Flush() { writer_->Flush(); }

void CDrawToolData::HoldWrites() { writer_->Hold(); }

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
  // The previous sign-in's files land in its own folder, and this one's reads find them written.
  writer_->Flush();
  index_.clear();
  cache_.clear();
  folder_ = userFolder;
  if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') folder_ += '/';
  if (folder_.empty()) return;
  std::string text, why;
  switch (ReadBounded(IndexPath(), &text, &why)) {
    case Read::kMissing: return;
    case Read::kTooLarge: Refuse(IndexPath(), "larger than an index may be"); return;
    case Read::kRefused: Refuse(IndexPath(), why); return;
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
  writer_->WaitFor(path);  // the file as the last save asked, not as it was before
  const Read read = ReadBounded(path, &text, &why);
  if (read == Read::kMissing) return false;
  if (read == Read::kTooLarge) why = "larger than a drawing file may be";
  if (read != Read::kRead || !ReadDataText(code, text, &content, &why)) {
    Tell(Notice::kDamaged, code, Refuse(path, why));
    return false;
  }
  out->ver = content.ver;
  out->checksum = content.checksum;
  out->goods = code;
  out->changed = false;
  out->fromFile = true;
  out->stored = content.drawings;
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

void CDrawToolData::Tell(Notice notice, const std::string& code, const std::string& keptAs,
                         const std::vector<Refused>& refused) const {
  if (noticeSink_) noticeSink_(notice, code, keptAs, refused);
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

bool CDrawToolData::BuildDataJson(const std::string& code, const std::map<std::string, std::string>& drawings,
                                  int ver, int checksum, std::string* text, std::string* why) const {
  Json::Value root = DataRoot(code, ver, checksum);
  Json::Value& tools = root["tools"];
  for (const auto& [period, periodText] : drawings) {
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
      data.stored = std::move(onDisk.stored);
      data.ver = onDisk.ver;
      data.checksum = onDisk.checksum;
    } else if (Exists(path)) {
      KIT_LOG(kit::LogLevel::Error, kTag, "drawing file not written over: " + path);
      return;
    }
    data.fromFile = true;
  }
  bool empty = std::all_of(data.drawings.begin(), data.drawings.end(),
                           [](const auto& d) { return IsEmptyText(d.second); });
  if (data.changed) {
    std::string text, why;
    std::map<std::string, std::string> written;
    for (const auto& [period, periodText] : data.drawings)
      if (!IsEmptyText(periodText)) written.emplace(period, periodText);
    std::vector<Refused> refused;
    // Texts that together pass the bound are not built whole first: at this size each pass over
    // them is felt.
    size_t bytes = 0;
    for (const auto& [period, periodText] : written) bytes += periodText.size();
    if (bytes > kMaxFileBytes) why = "larger than a drawing file may be";
    if (!empty && (bytes > kMaxFileBytes || !BuildDataJson(code, written, data.ver, data.checksum, &text, &why))) {
      // A file the next sign-in would refuse is never written. What fits is: what the file
      // held and every addition that still fits; the rest stays in this session's charts.
      KIT_LOG(kit::LogLevel::Warn, kTag, "drawings left out of the file (" + why + "): " + path);
      Fitted fitted = FitDrawings(code, data.drawings, data.stored, data.ver, data.checksum);
      refused = std::move(fitted.refused);
      written = std::move(fitted.drawings);
      if (!written.empty() && !BuildDataJson(code, written, data.ver, data.checksum, &text, &why)) {
        KIT_LOG(kit::LogLevel::Error, kTag, "drawing file not written (" + why + "): " + path);
        Tell(Notice::kTooLarge, code, std::string(), refused);
        NotifyListeners(code, from);
        return;
      }
      empty = written.empty();
    }
    // The file is taken to hold what was asked: a write that fails is logged by the writer,
    // and the next save writes the whole file again.
    if (empty) {
      writer_->Remove(path);
      data.stored.clear();
    } else {
      writer_->Write(path, std::move(text), "drawing file");
      data.stored = std::move(written);
    }
    if (!refused.empty()) Tell(Notice::kTooLarge, code, std::string(), refused);
  }
  // The index names the instruments that have a file; the cache, what this session's charts
  // show, is as new as what it wrote (drawings left out stay until the charts let them go).
  if (empty) {
    index_.erase(code);
  } else {
    index_[code] = {code, Now()};
    data.updatetime = index_[code].updatetime;
  }
  if (std::all_of(data.drawings.begin(), data.drawings.end(), [](const auto& d) { return IsEmptyText(d.second); }))
    cache_.erase(cached);
  SaveIndex();
  NotifyListeners(code, from);
}

void CDrawToolData::SaveIndex() {
  if (index_.empty()) {
    writer_->Remove(IndexPath());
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
  writer_->Write(IndexPath(), JsonToString(root), "drawing index");
}
