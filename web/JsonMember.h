// Reading one member of a JSON object (or one element of an array) with a type test: the
// output is written in every case (cleared when the member is missing or of another type) and
// the result says whether it had the wanted type. Nothing throws. Booleans are not numbers and
// numbers are not text; a null or empty name never matches.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <type_traits>

// False when the text is not one whole JSON text (base/JsonUtil.h); value is then null.
bool JsonParse(const char* text, Json::Value& value);
bool JsonGetString(const Json::Value& object, const char* name, std::string& out);
bool JsonGetArray(const Json::Value& object, const char* name, Json::Value& out);
// A whole number that fits 32 signed bits (3.0 counts, 3.5 does not).
bool JsonGetInt(const Json::Value& object, const char* name, int32_t& out);
bool JsonGetDouble(const Json::Value& object, const char* name, double& out);
bool JsonArrayGetObject(const Json::Value& array, unsigned index, Json::Value& out);

// The same rule for 32-bit enumerations (drawing styles and the like).
template <class E, std::enable_if_t<std::is_enum_v<E> && sizeof(E) == 4, int> = 0>
bool JsonGetInt(const Json::Value& object, const char* name, E& out) {
  int32_t v = 0;
  const bool ok = JsonGetInt(object, name, v);
  out = static_cast<E>(v);
  return ok;
}
