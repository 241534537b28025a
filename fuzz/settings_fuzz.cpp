// The settings database "Dravik.cfg" and the cached area codes as the store opens them at
// start-up, from whatever bytes the files hold (a damaged disk, another program's file).
// Input: a two-byte length and that many bytes of "cache/areaCode.json", then the database.
// A setting written without an error must read back as written, then and at the next start.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/UserDataMgr.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Writes, then reads back (in this order: arguments of one call have none); whether the write
// answered true.
template <class Write, class Read>
bool Check(Write write, Read read, const std::string& value, const char* what) {
  if (!write()) return false;
  const std::string back = read();
  if (back != value) fuzz::Broken(what, back);
  return true;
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

  auto store = std::make_unique<CUserDataMgr>();
  store->InitAt(folder);
  store->GetAccount();
  store->GetAreaCodes();
  store->GetLanguage();
  store->GetKeepLogin();
  store->GetInfoStatus();
  store->GetUserValue("chart");

  const std::string text = "it's \"quoted\"; -- and {\"json\":1}";
  const bool global = Check([&] { return store->SetGlobalValue("fuzz", text); },
                            [&] { return store->GetGlobalValue("fuzz"); }, text,
                            "a global setting reads back different");
  AccountInfoModel account;
  account.uuid = "u-fuzz";
  account.username = "trader";
  account.tradeToken = "T0K+EN/=";
  store->SaveAccount(account, true);
  const bool user = Check([&] { return store->SetUserValue("fuzz", text); },
                          [&] { return store->GetUserValue("fuzz"); }, text, "a user setting reads back different");

  // The next start: what was answered true is in the file.
  store = std::make_unique<CUserDataMgr>();
  store->InitAt(folder);
  store->SaveAccount(account, false);
  if (global && store->GetGlobalValue("fuzz") != text)
    fuzz::Broken("a global setting written is gone at the next start", store->GetGlobalValue("fuzz"));
  if (user && store->GetUserValue("fuzz") != text)
    fuzz::Broken("a user setting written is gone at the next start", store->GetUserValue("fuzz"));
  return 0;
}
