/*
 * Stores K-line replies in an in-memory SQLite table and reads them back as bars in time order.
 * CreateTable must run before the first reply, since the insert cannot be prepared without the
 * table. RequestKLine hands its reply to StoreBars and then calls the requester, who can read the
 * rows with LoadBars. Exceptions from the database are caught here and do not reach the caller.
 */
#include "quote/CKLineCache.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <json/value.h>

#include <exception>
#include <utility>

#include "base/NumberUtil.h"
#include "net/XHttpClient.h"

namespace {

// Prices are text, so "1.0850" keeps its last zero for the decimal count in LoadBars. The primary
// key is what makes "replace into" overwrite a bar instead of adding a second one.
constexpr char kCreateTable[] =
    "CREATE TABLE tbl_kline(code\t        TEXT NOT NULL,type\t        INTEGER,o\t        TEXT ,h            TEXT ,"
    "l\t        TEXT ,c\t        TEXT,fc\t        TEXT,t\t        TIMESTAMP,e\t        TIMESTAMP,"
    "PRIMARY KEY(code,type,t));";

bool IsPriceText(const Json::Value& bar, const char* key) { return bar.isMember(key) && bar[key].isString(); }

}  // namespace

CKLineCache& CKLineCache::GetInstance() {
  static CKLineCache instance;
  return instance;
}

CKLineCache::CKLineCache(XHttpClient* http) : http_(http ? http : &XHttpClient::GetInstance()) {
  try {
    db_ = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 1000);
  } catch (const std::exception&) {
    db_.reset();  // every later call then does nothing
  }
}

CKLineCache::~CKLineCache() = default;

void CKLineCache::CreateTable() {
  if (!db_) return;
  try {
    db_->exec(kCreateTable);
  } catch (const std::exception&) {
  }
}

void CKLineCache::RequestKLine(const std::string& code, int32_t period, const nbase::WeakFlagGuard& guard,
                               std::function<void()> done) {
  http_->GetKLine(code, period, guard, [this, code, period, done = std::move(done)](const XResponse& reply) {
    // StoreBars stands first in the condition, so the bars are stored even when no completion was
    // given.
    if (StoreBars(code, period, reply) && done) done();
  });
}

bool CKLineCache::StoreBars(const std::string& code, int32_t period, const XResponse& reply) {
  const Json::Value& data = reply.GetDataRef();
  if (data.isNull()) return false;
  // Without a database, or with data that is not an array, nothing is stored but the completion
  // still runs.
  if (!db_ || !data.isArray()) return true;
  try {
    SQLite::Statement insert(*db_, "replace into tbl_kline( code, type, o, h, l ,c, t, e) values(?, ?, ?, ?, ?, ?, ?, ?)");
    for (const Json::Value& bar : data) {
      if (!bar.isObject() || !IsPriceText(bar, "o") || !IsPriceText(bar, "h") || !IsPriceText(bar, "l") ||
          !IsPriceText(bar, "c") || !bar.isMember("u") || !bar["u"].isInt64() || !bar.isMember("e") ||
          !bar["e"].isInt64()) {
        break;
      }
      insert.bind(1, code);
      insert.bind(2, period);
      insert.bind(3, bar["o"].asString());
      insert.bind(4, bar["h"].asString());
      insert.bind(5, bar["l"].asString());
      insert.bind(6, bar["c"].asString());
      insert.bind(7, static_cast<int64_t>(bar["u"].asInt64()));
      insert.bind(8, static_cast<int64_t>(bar["e"].asInt64()));
      insert.exec();
      // SQLite needs the reset before the statement can be bound again for the next bar.
      insert.reset();
    }
  } catch (const std::exception&) {
    // the rows stored so far stay
  }
  return true;
}

// Rows are not checked against those already in out, so a second call with the same vector appends
// them all again.
void CKLineCache::LoadBars(const std::string& code, int32_t period, std::vector<KData>& out) {
  if (!db_) return;
  try {
    SQLite::Statement query(*db_, "select o, h, l ,c, t, e from tbl_kline where code = ? and type = ? order by t;");
    query.bind(1, code);
    query.bind(2, period);
    // The bar before the first new one: the last bar already held, if any.
    double previous = out.empty() ? 0.0 : out.back().close;
    bool first = out.empty();
    while (query.executeStep()) {
      KData bar;
      bar.open = query.getColumn(0).getDouble();
      bar.high = query.getColumn(1).getDouble();
      bar.low = query.getColumn(2).getDouble();
      bar.close = query.getColumn(3).getDouble();
      bar.start = static_cast<int64_t>(query.getColumn(4).getDouble());
      bar.end = static_cast<int64_t>(query.getColumn(5).getDouble());
      // With closes 1.10, 1.12, 1.11 and an empty out, the previous closes are 1.10, 1.10, 1.12:
      // the first bar is measured against itself.
      bar.prevClose = first ? bar.close : previous;
      bar.decimals = GetDecimalCount(query.getColumn(3).getString());
      previous = bar.close;
      first = false;
      out.push_back(bar);
    }
  } catch (const std::exception&) {
  }
}
