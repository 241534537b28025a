#include "base/JsonUtil.h"

#include <memory>

Json::Value ParseJson(const std::string& text) { return ParseJsonBytes(text.data(), text.size()); }

Json::Value ParseJsonBytes(const char* data, size_t size) {
  Json::Value root;
  if (!data || size == 0) return root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    reader->parse(data, data + size, &root, &errors);
  } catch (const std::exception&) {
    // Nesting beyond the reader's stack limit: no caller handles the error, so treat as junk.
    return Json::Value();
  }
  return root;
}

std::string JsonToString(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  builder["enableYAMLCompatibility"] = false;
  return Json::writeString(builder, value);
}

namespace {
const Json::Value* Member(const Json::Value& object, const std::string& key) {
  if (!object.isObject()) return nullptr;
  return object.find(key.data(), key.data() + key.size());
}
}  // namespace

std::string JsonGetString(const Json::Value& object, const std::string& key) {
  const Json::Value* v = Member(object, key);
  return v && v->isString() ? v->asString() : std::string();
}

int JsonGetInt(const Json::Value& object, const std::string& key) {
  const Json::Value* v = Member(object, key);
  return v && v->isInt() ? v->asInt() : 0;
}

int64_t JsonGetInt64(const Json::Value& object, const std::string& key) {
  const Json::Value* v = Member(object, key);
  return v && v->isInt64() ? v->asInt64() : 0;
}

double JsonGetDouble(const Json::Value& object, const std::string& key) {
  const Json::Value* v = Member(object, key);
  return v && v->isNumeric() ? v->asDouble() : 0.0;
}
