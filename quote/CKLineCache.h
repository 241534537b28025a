// The in-memory cache of K-line bars: one SQLite database (":memory:") with the table
// tbl_kline, keyed by (code, period, bar start). RequestKLine fetches the bars of a code and
// period from the server's K-line path and stores them; LoadBars reads them back as bars.
// Rows accumulate for the life of the process: a bar fetched again replaces its row.
//
// Threads: user-interface thread only (replies arrive through the HTTP client's drain).
// Failures are silent: a failed statement or malformed reply stores nothing (or part of it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/WeakFlag.h"
#include "quote/KData.h"

namespace SQLite {
class Database;
}
class XHttpClient;
class XResponse;

class CKLineCache {
 public:
  static CKLineCache& GetInstance();

  // Tests give a client of their own; null takes the program's.
  explicit CKLineCache(XHttpClient* http = nullptr);
  ~CKLineCache();
  CKLineCache(const CKLineCache&) = delete;
  CKLineCache& operator=(const CKLineCache&) = delete;

  // Once at start-up; a second call (or any error) is swallowed.
  void CreateTable();
  // Asks the server for the bars of code and period (a KLinePeriod index); when the reply
  // arrives and the guard lives, stores them and calls done.
  void RequestKLine(const std::string& code, int32_t period, const nbase::WeakFlagGuard& guard,
                    std::function<void()> done);
  // Stores the bars of a K-line reply. A reply whose "data" is null stores nothing and answers
  // false (no completion); a malformed bar ends the storing, keeping the bars before it.
  bool StoreBars(const std::string& code, int32_t period, const XResponse& reply);
  // Appends the cached bars of code and period, oldest first.
  void LoadBars(const std::string& code, int32_t period, std::vector<KData>& out);

 private:
  XHttpClient* http_;
  std::unique_ptr<SQLite::Database> db_;
};
