// One way to turn JSON text into a Json::Value and back. Writing is compact UTF-8 with members
// in key order, so the same value always gives the same bytes (request bodies are signed).
// Safe on any thread (each thread writes with a writer of its own). Parsing never throws.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A text that holds one JSON value and nothing else (blanks and comments around it aside) gives
// that value. Any other text gives nothing, with the reason in *error when asked: an empty,
// damaged or cut text, one with more after its value, one nested deeper than 1000 levels. A
// value read only in part is never handed out: a file cut short is not a smaller file.
// Comments are read past, never kept, and never written; commas before a closing bracket pass.
std::optional<Json::Value> ParseJsonWhole(const char* data, size_t size, std::string* error = nullptr);
inline std::optional<Json::Value> ParseJsonWhole(const std::string& text, std::string* error = nullptr) {
  return ParseJsonWhole(text.data(), text.size(), error);
}

// The same with a null value for any text that is not one whole JSON value: callers test the
// type of the result, so a damaged text reads as no value at all.
Json::Value ParseJson(const std::string& text);
Json::Value ParseJsonBytes(const char* data, size_t size);
inline Json::Value JsonParse(const std::string& text) { return ParseJson(text); }

std::string JsonToString(const Json::Value& value);

// Member getters: a missing member, a non-object or a mistyped member gives "" or 0.
std::string JsonGetString(const Json::Value& object, const std::string& key);
int JsonGetInt(const Json::Value& object, const std::string& key);
int64_t JsonGetInt64(const Json::Value& object, const std::string& key);
double JsonGetDouble(const Json::Value& object, const std::string& key);
