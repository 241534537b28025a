// JSON text through the reader and the compact writer: whatever the reader makes of the bytes,
// writing it and reading the text back must give the same value, and writing that again the
// same bytes (replies are re-read from their written text, request bodies are signed).
#include <cstddef>
#include <cstdint>

#include "base/JsonUtil.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Json::Value first = ParseJsonBytes(reinterpret_cast<const char*>(data), size);
  const std::string text = JsonToString(first);
  const Json::Value second = ParseJson(text);
  if (!(second == first)) fuzz::Broken("a written value reads back different", text);
  if (JsonToString(second) != text) fuzz::Broken("writing is not stable", text);

  // The getters on whatever came out, as the model readers use them.
  if (first.isObject()) {
    for (const std::string& key : first.getMemberNames()) {
      JsonGetString(first, key);
      JsonGetInt(first, key);
      JsonGetInt64(first, key);
      JsonGetDouble(first, key);
    }
  }
  return 0;
}
