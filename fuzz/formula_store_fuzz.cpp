// The formula store file (the user's own indicator definitions) as the catalogue loads it at
// start-up. Byte 0 chooses the input's form:
//   even  the file itself
//   odd   plain records, each after a two-byte length (byte 1 picks the store version and
//         whether records are enciphered); the harness writes the file around them
// Every definition that loads must survive its record and the store being written and read
// again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formula/lang/IndicatorManager.h"
#include "formula/lang/StoreCipher.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "fuzz/FuzzSupport.h"

namespace {

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char(v >> (8 * i)));
}

std::string StoreFile(const std::vector<std::string>& records, int16_t version, bool enciphered) {
  std::string out(16, '\0');
  if (version == 0) {
    std::memcpy(out.data(), "VEZIZOZ_V.1", 11);
  } else {
    std::memcpy(out.data(), "VAZIVURO_IND", 12);
    PutLe(out, uint32_t(version), 2);
  }
  std::vector<uint32_t> lengths;
  for (std::string record : records) {
    if (enciphered) {
      record.resize((record.size() + 7) / 8 * 8, '\0');
      for (size_t b = 0; b < record.size(); b += 8) {
        auto* block = reinterpret_cast<uint8_t*>(record.data() + b);
        StoreCipher(block, kStoreKey, block, 1);
      }
    }
    out += record;
    lengths.push_back(uint32_t(record.size()));
  }
  const uint32_t table = uint32_t(out.size());
  for (uint32_t n : lengths) PutLe(out, n, 4);
  PutLe(out, table, 4);
  PutLe(out, uint32_t(lengths.size()), 4);
  out.push_back(enciphered ? 1 : 0);
  return out;
}

bool Same(CPZIndicator* a, CPZIndicator* b) {
  if (!a || !b || a->Differs(b) || a->GetName() != b->GetName() || a->GetFormula() != b->GetFormula() ||
      a->CountParams() != b->CountParams())
    return false;
  for (int i = 0; i < kMaxIndicatorParams; ++i)
    if (std::memcmp(a->GetParam(i), b->GetParam(i), sizeof(IndicatorParam)) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterBuiltinFunctions();
    return true;
  }();
  (void)registered;

  fuzz::Input in(data, size);
  std::string file;
  std::vector<std::string> names;
  if (in.Byte() % 2 == 0) {
    file = in.Rest();
  } else {
    const uint8_t form = in.Byte();
    const int16_t version = int16_t((form & 3) == 0 ? 0 : (form & 3) == 1 ? 2 : 5);
    std::vector<std::string> records;
    while (in.Left() > 0 && records.size() < 8) records.push_back(in.Take(in.Length(8192)));
    for (const std::string& record : records) {
      CPZIndicator probe;
      if (probe.Deserialize(record.data(), int32_t(record.size()), version)) names.push_back(probe.GetName());
    }
    file = StoreFile(records, version, (form & 4) != 0);
  }

  const std::string path = fuzz::WriteScratchFile("store.dat", file);
  CIndicatorManager loaded;
  loaded.LoadFile(path.c_str(), true);

  bool anyLoaded = false;
  for (const std::string& name : names) {
    CPZIndicator* d = loaded.FindInMap(name, true);
    if (!d) continue;  // refused (no name) or a second record of the same name
    anyLoaded = true;
    std::string record;
    if (d->Serialize(record) == 0) fuzz::Broken("a loaded definition does not fit a record", name);
    CPZIndicator copy;
    if (!copy.Deserialize(record.data(), int32_t(record.size()), 5) || !Same(d, &copy))
      fuzz::Broken("a definition changes through its record", name);
  }

  const std::string saved = fuzz::ScratchDir() + "/saved.dat";
  if (!loaded.SaveFile(saved.c_str())) return 0;
  CIndicatorManager reloaded;
  // A store with no definitions is written with a count of 0, which the reader refuses as
  // not a store; only a store that held something must load again.
  if (!reloaded.LoadFile(saved.c_str(), true) && anyLoaded) fuzz::Broken("a written store does not load");
  for (const std::string& name : names) {
    CPZIndicator* before = loaded.FindInMap(name, true);
    if (before && !Same(before, reloaded.FindInMap(name, true)))
      fuzz::Broken("a definition changes through the store", name);
  }
  return 0;
}
