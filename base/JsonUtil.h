// One way to turn JSON text into a Json::Value and back. Writing is compact UTF-8 with members
// in key order, so the same value always gives the same bytes (request bodies are signed).
// Safe on any thread (each thread writes with a writer of its own). Parsing never throws: callers
// test the type of the result.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Text after the first complete value is ignored; text that is not JSON gives what was read
// before the reader stopped (a null value when nothing was). Comments are read past, never kept,
// and never written.
Json::Value ParseJson(const std::string& text);
Json::Value ParseJsonBytes(const char* data, size_t size);
inline Json::Value JsonParse(const std::string& text) { return ParseJson(text); }

std::string JsonToString(const Json::Value& value);

// Member getters: a missing member, a non-object or a mistyped member gives "" or 0.
std::string JsonGetString(const Json::Value& object, const std::string& key);
int JsonGetInt(const Json::Value& object, const std::string& key);
int64_t JsonGetInt64(const Json::Value& object, const std::string& key);
double JsonGetDouble(const Json::Value& object, const std::string& key);
