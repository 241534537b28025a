/*
 * Reads typed values out of raw JSON records and keeps the records of a paged list. records_ holds
 * them by id, while ids_ holds the order in which the ids first came, so GetAt goes from index to
 * id to record. Put and Clear change both together; GetAt depends on that, because map::at throws
 * for an id without a record.
 */
#include "trade/JsonRecordList.h"

#include <algorithm>
#include <cmath>

#include "base/NumberUtil.h"
#include "base/StrCoding.h"

namespace {

const Json::Value* Member(const Json::Value& object, const std::string& name) {
  if (!object.isObject()) return nullptr;
  return object.find(name.data(), name.data() + name.size());
}

}  // namespace

std::u16string JsonRecord::GetString(const std::string& name) const {
  const Json::Value* v = Member(value, name);
  if (!v) return {};
  if (v->isString()) return Utf8ToWide(v->asString());
  // Catches whole numbers above the signed range, such as 9223372036854775808, which asInt64 could
  // not return.
  if (v->isUInt64() && !v->isInt64()) return Utf8ToWide(Uint64ToString(v->asUInt64()));
  if (v->isInt64()) return Utf8ToWide(Int64ToString(v->asInt64()));
  return {};
}

int64_t JsonRecord::GetInt64(const std::string& name) const {
  const Json::Value* v = Member(value, name);
  if (!v) return 0;
  int64_t out = 0;
  if (v->isString()) return StringToInt64(v->asString(), &out) ? out : 0;
  return v->isInt64() ? v->asInt64() : 0;
}

uint64_t JsonRecord::GetUInt64(const std::string& name) const {
  const Json::Value* v = Member(value, name);
  if (!v) return 0;
  uint64_t out = 0;
  if (v->isString()) return StringToUint64(v->asString(), &out) ? out : 0;
  return v->isUInt64() ? v->asUInt64() : 0;
}

double JsonRecord::GetDouble(const std::string& name) const {
  const Json::Value* v = Member(value, name);
  if (!v) return 0;
  double out = 0;
  // Text that parses to infinity or NaN counts as no number and gives 0.
  if (v->isString()) return StringToDouble(v->asString(), &out) && std::isfinite(out) ? out : 0;
  return v->isNumeric() && !v->isBool() ? v->asDouble() : 0;
}

bool JsonRecordList::GetAt(size_t index, JsonRecord& out) const {
  if (index >= ids_.size()) return false;
  out = records_.at(ids_[index]);
  return true;
}

bool JsonRecordList::Find(int64_t id, JsonRecord& out) const {
  auto it = records_.find(id);
  if (it == records_.end()) return false;
  out = it->second;
  return true;
}

void JsonRecordList::Put(int64_t id, const Json::Value& value) {
  // After ids 7 and 9, a second Put of 7 keeps the order 7, 9 and only replaces the record.
  if (std::find(ids_.begin(), ids_.end(), id) == ids_.end()) ids_.push_back(id);
  records_[id] = JsonRecord{id, value};
}

void JsonRecordList::Merge(const std::vector<JsonRecord>& records) {
  for (const JsonRecord& r : records) Put(r.id, r.value);
}

void JsonRecordList::Clear() {
  ids_.clear();
  records_.clear();
}
