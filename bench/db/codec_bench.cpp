// Cost of the page codec: one page through the cipher, and a keyed against a plain database
// for a batch of inserts and a full scan.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/SQLiteCodec.h"
#include "base/SQLiteDB.h"

namespace {

void BM_CipherPage(benchmark::State& state) {
  ndb::CodecKey key = ndb::DeriveCodecKey("secret", 6);
  std::vector<uint8_t> page(4096, 0x42);
  // The page number starts at 1 and rises each round, so no two successive calls cipher under the
  // same number. The buffer is both source and target, so each round's output is the next one's
  // input.
  uint32_t n = 1;
  for (auto _ : state) {
    ndb::CipherPage(n++, true, key, page.data(), 4096, page.data());
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_CipherPage);

std::string TempPath() {
  // mkdtemp writes the chosen name over the X's, so the template must be a writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "dravik-bench-XXXXXX").string();
  return std::string(mkdtemp(tmpl.data())) + "/b.db";
}

// Argument 0: plain, 1: keyed.
void BM_InsertAndScan(benchmark::State& state) {
  std::string key = state.range(0) ? "secret" : "";
  for (auto _ : state) {
    std::string path = TempPath();
    ndb::SQLiteDB db;
    db.Open(path.c_str(), key);
    db.Execute("CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT)");
    // One transaction spans the 2000 inserts; otherwise each would commit on its own and the
    // commits would swamp the codec's cost.
    db.Execute("BEGIN");
    for (int i = 0; i < 2000; ++i) {
      std::string sql = "INSERT INTO t(body) VALUES('" + std::string(200, 'a' + i % 26) + "')";
      db.Execute(sql.c_str());
    }
    db.Execute("COMMIT");
    // Reopening drops the connection's page cache, so the scan has to read its pages from the file
    // again.
    db.Close();
    db.Open(path.c_str(), key);
    ndb::SQLiteResultTable table;
    // total(length(body)) makes the scan read the texts as well as count rows: 2000 rows of 200
    // letters give 400000.
    db.Query("SELECT count(*), total(length(body)) FROM t", table);
    benchmark::DoNotOptimize(table.GetValue(0, 0));
    db.Close();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  }
}
BENCHMARK(BM_InsertAndScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
