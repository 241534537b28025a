// Server records kept as raw JSON for paged lists that have no typed model (copy trading,
// news): each record with its id, and the records of all pages loaded so far in the order their
// ids first arrived, so that a later page or a refresh replaces a record in place. Plain values;
// the owner's thread only.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/ReplyModels.h"

struct JsonRecord {
  int64_t id = 0;
  Json::Value value;

  // A whole number as its decimal text, a string as it is; anything else (an absent member
  // included) an empty text.
  std::u16string GetString(const std::string& name) const;
  // A whole number, or a string holding one; else 0.
  int64_t GetInt64(const std::string& name) const;
  uint64_t GetUInt64(const std::string& name) const;
  // Any number, fractions kept, or a string holding one; else 0.
  double GetDouble(const std::string& name) const;
};

class JsonRecordList {
 public:
  int Count() const { return static_cast<int>(records_.size()); }
  bool GetAt(size_t index, JsonRecord& out) const;
  bool Find(int64_t id, JsonRecord& out) const;
  // Appends the id when it is new, then stores the record under it.
  void Put(int64_t id, const Json::Value& value);
  void Merge(const std::vector<JsonRecord>& records);
  void Clear();

  PagerManager pager;  // the owner's; the list's operations leave it alone

 private:
  std::map<int64_t, JsonRecord> records_;
  std::vector<int64_t> ids_;
};
