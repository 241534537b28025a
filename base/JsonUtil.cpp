#include "base/JsonUtil.h"

#include <cstring>
#include <memory>
#include <sstream>

std::optional<Json::Value> ParseJsonWhole(const char* data, size_t size, std::string* error) {
  if (error) error->clear();
  if (!data || size == 0) {
    if (error) *error = "no text";
    return std::nullopt;
  }
  // The reader takes a NUL byte for the end of the text and would stop there with what it read;
  // JSON has no raw NUL anywhere (the writer escapes it), so a text that holds one is not JSON.
  if (std::memchr(data, '\0', size)) {
    if (error) *error = "a NUL byte in the text";
    return std::nullopt;
  }
  Json::CharReaderBuilder builder;
  // Comments are skipped, never kept: a kept "//" comment comes back out of the writer in the
  // middle of a line and hides every member after it.
  builder["collectComments"] = false;
  // What follows the value is no part of it: a text with more is not the text that was written.
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(data, data + size, &root, &errors)) {
      if (error) *error = errors.empty() ? "not JSON" : errors;
      return std::nullopt;
    }
  } catch (const std::exception& e) {
    // Nesting beyond the reader's stack limit.
    if (error) *error = e.what();
    return std::nullopt;
  }
  return root;
}

Json::Value ParseJson(const std::string& text) { return ParseJsonBytes(text.data(), text.size()); }

Json::Value ParseJsonBytes(const char* data, size_t size) {
  return ParseJsonWhole(data, size).value_or(Json::Value());
}

namespace {

Json::StreamWriter* NewCompactWriter() {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  builder["enableYAMLCompatibility"] = false;
  builder["commentStyle"] = "None";  // a value built in code may still carry one
  return builder.newStreamWriter();
}

// Configuring a writer costs more than writing a request body, so each thread keeps one (a
// writer keeps state while it writes, so threads must not share it).
thread_local bool compactWriterGone = false;  // trivial, so still readable while the thread ends

struct CompactWriter {
  CompactWriter() : writer(NewCompactWriter()) {}
  ~CompactWriter() { compactWriterGone = true; }
  std::unique_ptr<Json::StreamWriter> writer;
  std::ostringstream out;
};

std::string Write(Json::StreamWriter& writer, std::ostringstream& out, const Json::Value& value) {
  // Whatever an earlier call left behind (even one that threw) goes first.
  out.str(std::string());
  out.clear();
  writer.write(value, &out);
  std::string text = out.str();
  out.str(std::string());  // a large body is not kept alive by the thread
  return text;
}

}  // namespace

std::string JsonToString(const Json::Value& value) {
  if (compactWriterGone) {
    // A destructor running after this thread's writer went: write with a writer of its own.
    std::unique_ptr<Json::StreamWriter> writer(NewCompactWriter());
    std::ostringstream out;
    return Write(*writer, out, value);
  }
  thread_local CompactWriter compact;
  return Write(*compact.writer, compact.out, value);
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
