// The settings database "Dravik.cfg" and the cached area codes as the store opens them at
// start-up, from whatever bytes the files hold (a damaged disk, another program's file).
// Input: a two-byte length and that many bytes of "cache/areaCode.json", then the database.
// A setting written without an error must read back as written.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/UserDataMgr.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Writes, then reads back (in this order: arguments of one call have none).
template <class Write, class Read>
void Check(Write write, Read read, const std::string& value, const char* what) {
  if (!write()) return;
  const std::string back = read();
  if (back != value) fuzz::Broken(what, back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::string areaCodes = in.Take(in.Length(4096));
  const std::string database = in.Rest();

  const std::string folder = fuzz::ScratchDir() + "/settings";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder + "/cache", ec);
  fuzz::WriteScratchFile("settings/cache/areaCode.json", areaCodes);
  fuzz::WriteScratchFile("settings/Dravik.cfg", database);

  CUserDataMgr store;
  store.InitAt(folder);
  store.GetAccount();
  store.GetAreaCodes();
  store.GetLanguage();
  store.GetKeepLogin();
  store.GetInfoStatus();
  store.GetUserValue("chart");

  const std::string text = "it's \"quoted\"; -- and {\"json\":1}";
  Check([&] { return store.SetGlobalValue("fuzz", text); }, [&] { return store.GetGlobalValue("fuzz"); }, text,
        "a global setting reads back different");
  AccountInfoModel account;
  account.uuid = "u-fuzz";
  account.username = "trader";
  account.tradeToken = "T0K+EN/=";
  store.SaveAccount(account, true);
  Check([&] { return store.SetUserValue("fuzz", text); }, [&] { return store.GetUserValue("fuzz"); }, text,
        "a user setting reads back different");
  return 0;
}
