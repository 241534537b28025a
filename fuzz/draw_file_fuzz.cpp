// The drawing-file store reading an instrument's data file and the index, as a sign-in and a
// chart do, from whatever bytes the files hold. Byte 0 chooses what the rest is:
//   0  the data file of "EURUSD", read as that instrument's
//   1  the same file read as "XAUUSD"'s (a file copied or renamed by hand)
//   2  a chart's drawing set for one period; the store writes it, then the file is cut where
//      bytes 1 and 2 say
//   3  the index
// Properties:
//   - a data file is either read whole, and left as it was, or refused whole: moved aside byte
//     for byte, the trader told, none of it served;
//   - only a file that names the instrument it is read for is read;
//   - what was read survives a save of another period and the next sign-in unchanged;
//   - a file the store wrote, cut anywhere short of its end, is refused;
//   - a refused index is moved aside byte for byte.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/JsonUtil.h"
#include "drawtool/CDrawToolData.h"
#include "fuzz/FuzzSupport.h"
#include "platform/kit/SLogger.h"

namespace {

namespace fs = std::filesystem;

struct Notices {
  int damaged = 0;
  int tooLarge = 0;
  std::string keptAs;
};

Notices gNotices;

std::string Drawing(CDrawToolData& store, const std::string& code, const std::string& period) {
  std::string text;
  store.GetDrawing(code, period, text);
  return text;
}

// The periods the store serves for code, read through the file's own member names.
std::map<std::string, std::string> Served(CDrawToolData& store, const std::string& code, const std::string& fileText) {
  std::map<std::string, std::string> out;
  const Json::Value root = ParseJson(fileText);
  if (!root.isObject() || !root["tools"].isArray()) return out;
  for (const Json::Value& element : root["tools"])
    if (element.isObject() && element.size() == 1) {
      const std::string period = element.getMemberNames().front();
      out[period] = Drawing(store, code, period);
    }
  return out;
}

void Reset(const std::string& user) {
  std::error_code ec;
  fs::remove_all(user, ec);
  fs::create_directories(fs::path(user) / "drawtool", ec);
  gNotices = Notices();
}

// One data file read for `code`; checks the first two properties and, for a file read, the third.
void ReadDataFile(CDrawToolData& store, const std::string& user, const std::string& code, const std::string& bytes,
                  bool mustRefuse) {
  const std::string path = store.DataPath(code);
  store.LoadIndex(user);
  store.LoadGoods(code);
  if (!store.IsCached(code)) {
    if (gNotices.damaged != 1) fuzz::Broken("a refused file was not told to the trader", bytes);
    if (fs::exists(path)) fuzz::Broken("a refused file stayed in place", bytes);
    if (gNotices.keptAs != path + ".bad" || fuzz::ReadFile(gNotices.keptAs) != bytes)
      fuzz::Broken("a refused file was not kept aside whole", bytes);
    return;
  }
  if (mustRefuse) fuzz::Broken("a cut file was read", bytes);
  if (gNotices.damaged != 0) fuzz::Broken("a file read was also told as damaged", bytes);
  if (fuzz::ReadFile(path) != bytes) fuzz::Broken("reading changed the file", bytes);
  const Json::Value root = ParseJson(bytes);
  if (!root.isObject() || root["goods"] != Json::Value(code)) fuzz::Broken("a file of another instrument was read", bytes);

  // A save of another period keeps every period read, through the next sign-in.
  const std::map<std::string, std::string> before = Served(store, code, bytes);
  const std::string added = R"({"fuzz-added":[{"dt":"line","l":1,"r":2,"t":1.5,"b":1.25}]})";
  store.SetDrawing(code, "fuzz-added", added);
  store.SaveGoods(code);
  if (gNotices.tooLarge != 0) return;  // the file kept its last good drawings: checked no further
  store.LoadIndex(user);
  store.LoadGoods(code);
  if (gNotices.damaged != 0) fuzz::Broken("a file the store wrote was refused", fuzz::ReadFile(path));
  for (const auto& [period, text] : before)
    if (period != "fuzz-added" && Drawing(store, code, period) != text)
      fuzz::Broken("a save lost or changed a period", period);
  if (ParseJson(Drawing(store, code, "fuzz-added")) != ParseJson(added)) fuzz::Broken("the saved period is not back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    kit::SLogger::Get().SetSink([](kit::LogLevel, const std::string&, const std::string&) {});
    CDrawToolData::GetInstance()->SetNoticeSink(
        [](CDrawToolData::Notice notice, const std::string&, const std::string& keptAs,
           const std::vector<CDrawToolData::Refused>&) {
          if (notice == CDrawToolData::Notice::kDamaged) {
            ++gNotices.damaged;
            gNotices.keptAs = keptAs;
          } else {
            ++gNotices.tooLarge;
          }
        });
    return true;
  }();
  (void)quiet;

  CDrawToolData& store = *CDrawToolData::GetInstance();
  const std::string user = fuzz::ScratchDir() + "/user";
  Reset(user);
  fuzz::Input in(data, size);
  const uint8_t mode = in.Byte() % 4;
  store.LoadIndex(user);
  switch (mode) {
    case 0:
    case 1: {
      const std::string bytes = in.Rest();
      fuzz::WriteScratchFile("user/drawtool/" + CDrawToolData::DataKey("EURUSD") + ".draw", bytes);
      if (mode == 1) fs::rename(store.DataPath("EURUSD"), store.DataPath("XAUUSD"));
      ReadDataFile(store, user, mode == 1 ? "XAUUSD" : "EURUSD", bytes, false);
      break;
    }
    case 2: {
      const size_t cut = in.Length(65535);
      store.SetDrawing("EURUSD", "day", in.Rest());
      store.SaveGoods("EURUSD");
      store.Flush();
      const std::string path = store.DataPath("EURUSD");
      const std::string whole = fuzz::ReadFile(path);
      if (whole.empty()) break;  // nothing to keep: no file
      const std::string bytes = whole.substr(0, cut % (whole.size() + 1));
      Reset(user);
      fuzz::WriteScratchFile("user/drawtool/" + CDrawToolData::DataKey("EURUSD") + ".draw", bytes);
      ReadDataFile(store, user, "EURUSD", bytes, bytes.size() < whole.size());
      break;
    }
    default: {
      const std::string bytes = in.Rest();
      fuzz::WriteScratchFile("user/drawtool/key_draw_index.idx", bytes);
      store.LoadIndex(user);
      const std::string aside = store.IndexPath() + ".bad";
      if (fs::exists(aside) && fuzz::ReadFile(aside) != bytes) fuzz::Broken("a refused index was not kept aside whole");
      if (!fs::exists(aside) && fuzz::ReadFile(store.IndexPath()) != bytes) fuzz::Broken("reading changed the index");
      break;
    }
  }
  store.LoadIndex("");
  return 0;
}
