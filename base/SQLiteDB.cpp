/*
 * Wraps SQLite connections, prepared statements, string result tables and transactions in objects
 * that own the underlying handles and release them on destruction. A connection compiles SQL into
 * a statement object or fills a result table, writing their private handles directly as a friend.
 * The usual path is Open, Prepare, binds, Step until it stops answering SQLITE_ROW, then Finalize.
 * Statements borrow the connection, so they have to be finalized before it can close. A
 * transaction object keeps a plain pointer to its connection object and must go first.
 */
#include "base/SQLiteDB.h"

#include <cstring>
#include <utility>

#include "base/SQLiteCodec.h"

namespace ndb {

// ---- SQLiteStatement ----

SQLiteStatement::~SQLiteStatement() { Finalize(); }

// Takes the handle and leaves the source empty and at its end, so the source's destructor finds
// nothing to finalize.
SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), eof_(std::exchange(other.eof_, true)) {}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept {
  if (this != &other) {
    Finalize();
    stmt_ = std::exchange(other.stmt_, nullptr);
    eof_ = std::exchange(other.eof_, true);
  }
  return *this;
}

int SQLiteStatement::Finalize() {
  if (!stmt_) return SQLITE_OK;
  // SQLite destroys the statement whatever it answers (an error code repeats the last failed
  // step), so the handle is never kept: finalizing it again would touch freed memory.
  int rc = sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  eof_ = true;
  return rc;
}

// Makes the statement ready to run again with its bindings kept. SQLite repeats the error of a
// failed last step here, so a code other than SQLITE_OK need not mean that the reset itself
// failed.
int SQLiteStatement::Reset() {
  if (!stmt_) return SQLITE_MISUSE;
  int rc = sqlite3_reset(stmt_);
  if (rc == SQLITE_OK) eof_ = false;
  return rc;
}

int SQLiteStatement::Step() {
  if (!stmt_) return SQLITE_MISUSE;
  int rc = sqlite3_step(stmt_);
  // Only SQLITE_DONE marks the end. A failed step leaves eof_ false, so a loop that tests IsEof()
  // alone would not stop on an error; test for SQLITE_ROW instead.
  if (rc == SQLITE_DONE) eof_ = true;
  return rc;
}

// Columns count from 0, while bind indexes count from 1. The pointer belongs to SQLite and dies
// with the next Step, Reset or Finalize, or when another accessor converts the same column.
const void* SQLiteStatement::ColumnBlob(int c) const { return stmt_ ? sqlite3_column_blob(stmt_, c) : nullptr; }
int SQLiteStatement::ColumnBytes(int c) const { return stmt_ ? sqlite3_column_bytes(stmt_, c) : 0; }
int SQLiteStatement::ColumnBytes16(int c) const { return stmt_ ? sqlite3_column_bytes16(stmt_, c) : 0; }
double SQLiteStatement::ColumnDouble(int c) const { return stmt_ ? sqlite3_column_double(stmt_, c) : 0.0; }
int SQLiteStatement::ColumnInt(int c) const { return stmt_ ? sqlite3_column_int(stmt_, c) : 0; }
int64_t SQLiteStatement::ColumnInt64(int c) const { return stmt_ ? sqlite3_column_int64(stmt_, c) : 0; }
// Call this before ColumnBytes: fetching the text may convert the value to UTF-8, and the byte
// count then matches the converted text.
const char* SQLiteStatement::ColumnText(int c) const {
  return stmt_ ? reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c)) : nullptr;
}
const void* SQLiteStatement::ColumnText16(int c) const { return stmt_ ? sqlite3_column_text16(stmt_, c) : nullptr; }
// The 0 given without a handle is none of SQLite's own type codes, which run from 1 to 5.
int SQLiteStatement::ColumnType(int c) const { return stmt_ ? sqlite3_column_type(stmt_, c) : 0; }
sqlite3_value* SQLiteStatement::ColumnValue(int c) const { return stmt_ ? sqlite3_column_value(stmt_, c) : nullptr; }

// A null pointer binds SQL NULL. Binding to a statement that has been stepped and not yet Reset
// answers SQLITE_MISUSE.
int SQLiteStatement::BindBlob(int i, const void* bytes, int length) {
  return stmt_ ? sqlite3_bind_blob(stmt_, i, bytes, length, SQLITE_STATIC) : SQLITE_MISUSE;
}
int SQLiteStatement::BindDouble(int i, double v) { return stmt_ ? sqlite3_bind_double(stmt_, i, v) : SQLITE_MISUSE; }
int SQLiteStatement::BindInt(int i, int v) { return stmt_ ? sqlite3_bind_int(stmt_, i, v) : SQLITE_MISUSE; }
int SQLiteStatement::BindInt64(int i, int64_t v) { return stmt_ ? sqlite3_bind_int64(stmt_, i, v) : SQLITE_MISUSE; }
int SQLiteStatement::BindNull(int i) { return stmt_ ? sqlite3_bind_null(stmt_, i) : SQLITE_MISUSE; }

int SQLiteStatement::BindText(int i, const char* text, int byteLength) {
  if (!stmt_) return SQLITE_MISUSE;
  // The null test keeps strlen off a null text, which SQLite binds as NULL. "table" gives 5,
  // without its terminator.
  if (byteLength < 0 && text) byteLength = static_cast<int>(std::strlen(text));
  return sqlite3_bind_text(stmt_, i, text, byteLength, SQLITE_STATIC);
}

int SQLiteStatement::BindText16(int i, const char16_t* text, int byteLength) {
  if (!stmt_) return SQLITE_MISUSE;
  // SQLite wants bytes, not characters: a text of 3 UTF-16 units gives 6.
  if (byteLength < 0 && text) byteLength = static_cast<int>(std::char_traits<char16_t>::length(text) * 2);
  return sqlite3_bind_text16(stmt_, i, text, byteLength, SQLITE_STATIC);
}

int SQLiteStatement::BindValue(int i, const sqlite3_value* value) {
  if (!stmt_ || !value) return SQLITE_MISUSE;
  return sqlite3_bind_value(stmt_, i, value);
}

int SQLiteStatement::BindZeroBlob(int i, int length) {
  return stmt_ ? sqlite3_bind_zeroblob(stmt_, i, length) : SQLITE_MISUSE;
}

// ---- SQLiteResultTable ----

SQLiteResultTable::~SQLiteResultTable() { Free(); }

SQLiteResultTable::SQLiteResultTable(SQLiteResultTable&& other) noexcept
    : rows_(std::exchange(other.rows_, 0)),
      columns_(std::exchange(other.columns_, 0)),
      table_(std::exchange(other.table_, nullptr)),
      data_(std::exchange(other.data_, nullptr)) {}

SQLiteResultTable& SQLiteResultTable::operator=(SQLiteResultTable&& other) noexcept {
  if (this != &other) {
    Free();
    rows_ = std::exchange(other.rows_, 0);
    columns_ = std::exchange(other.columns_, 0);
    table_ = std::exchange(other.table_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

const char* SQLiteResultTable::GetValue(int row, int column) const {
  if (!table_ || row < 0 || row >= rows_ || column < 0 || column >= columns_) return nullptr;
  return GetRow(row)[column];
}

const char* SQLiteResultTable::GetColumnName(int column) const {
  if (!table_ || column < 0 || column >= columns_) return nullptr;
  // The first columns_ entries of SQLite's array are the column names; the cells follow them.
  return table_[column];
}

void SQLiteResultTable::Free() {
  // The array and its strings come from one SQLite allocation scheme, so sqlite3_free_table must
  // release them together, and pointers from GetValue or GetRow end here.
  if (table_) sqlite3_free_table(table_);
  rows_ = 0;
  columns_ = 0;
  table_ = nullptr;
  data_ = nullptr;
}

// ---- SQLiteDB ----

SQLiteDB::~SQLiteDB() {
  Interrupt();
  Close();
}

// Statements refer to the SQLite handle and stay usable after the move. An SQLiteAutoTransaction
// points to the SQLiteDB object instead, and would be left with the emptied source.
SQLiteDB::SQLiteDB(SQLiteDB&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SQLiteDB& SQLiteDB::operator=(SQLiteDB&& other) noexcept {
  if (this != &other) {
    Interrupt();
    Close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

bool SQLiteDB::Open(const char* fileName, const std::string& key, int flags) {
  Interrupt();
  Close();
  if (!fileName) return false;
  // The codec's file layer is the default one, so every file a connection opens can be keyed.
  RegisterCodecVfs();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(fileName, &db, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must be closed too;
    // closing null does nothing.
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  if (key.empty()) return true;
  int len = static_cast<int>(key.size());
  // The key is offered with sqlite3_key first, and sqlite3_rekey is tried only when that is
  // refused. Either success leaves the connection open.
  if (sqlite3_key(db_, key.data(), len) == SQLITE_OK) return true;
  if (sqlite3_rekey(db_, key.data(), len) == SQLITE_OK) return true;
  // A file that cannot be keyed must not be used as if it were.
  Close();
  return false;
}

bool SQLiteDB::OpenInMemory(int flags) { return Open(":memory:", std::string(), flags); }

bool SQLiteDB::Close() {
  if (!db_) return true;
  // With unfinalized statements SQLite answers SQLITE_BUSY and the connection stays usable, so
  // finalize them and call Close again.
  if (sqlite3_close(db_) != SQLITE_OK) return false;
  db_ = nullptr;
  return true;
}

bool SQLiteDB::IsReadOnly() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

void SQLiteDB::Interrupt() {
  if (db_) sqlite3_interrupt(db_);
}

// Runs all statements in the text, stopping at the first error. A callback that returns nonzero
// ends the run with SQLITE_ABORT.
int SQLiteDB::Execute(const char* sql, int (*callback)(void*, int, char**, char**), void* arg) {
  if (!db_ || !sql) return SQLITE_MISUSE;
  return sqlite3_exec(db_, sql, callback, arg, nullptr);
}

int SQLiteDB::Query(const char* sql, SQLiteResultTable& table) {
  if (!db_ || !sql) return SQLITE_MISUSE;
  table.Free();
  int rc = sqlite3_get_table(db_, sql, &table.table_, &table.rows_, &table.columns_, nullptr);
  if (rc == SQLITE_OK) {
    // The row count leaves out the names. With 2 rows of 3 columns the array has 9 entries, data_
    // is table_ + 3, and row 1 starts at table_ + 6.
    table.data_ = table.table_ + table.columns_;
  } else {
    table.Free();
  }
  return rc;
}

// The old statement goes first, so a failure leaves no stale handle behind. Only the first
// statement in the text is compiled; the rest is ignored.
int SQLiteDB::Prepare(SQLiteStatement& statement, const char* sql, int byteLength) {
  statement.Finalize();
  if (!db_ || !sql) return SQLITE_MISUSE;
  if (byteLength < 0) byteLength = static_cast<int>(std::strlen(sql)) + 1;
  int rc = sqlite3_prepare_v2(db_, sql, byteLength, &statement.stmt_, nullptr);
  if (rc == SQLITE_OK) statement.eof_ = false;
  return rc;
}

bool SQLiteDB::Vacuum() { return Execute("VACUUM") == SQLITE_OK; }

bool SQLiteDB::DoesTableExist(const char* name) { return DoesObjectExist(name, "table"); }
bool SQLiteDB::DoesIndexExist(const char* name) { return DoesObjectExist(name, "index"); }

// Names compare case-sensitively, so "T_User" does not find t_user. A null name binds NULL, which
// equals nothing, and the answer is false.
bool SQLiteDB::DoesObjectExist(const char* name, const char* type) {
  SQLiteStatement st;
  if (Prepare(st, "SELECT name FROM sqlite_master WHERE type=? AND name=?") != SQLITE_OK) return false;
  st.BindText(1, type);
  st.BindText(2, name);
  return st.Step() == SQLITE_ROW;
}

bool SQLiteDB::DoesColumnExist(const char* table, const char* column) {
  if (!table || !column) return false;
  std::string sql = std::string("PRAGMA TABLE_INFO(") + table + ")";
  SQLiteStatement st;
  if (Prepare(st, sql.c_str()) != SQLITE_OK) return false;
  while (st.Step() == SQLITE_ROW) {
    // Column 0 of TABLE_INFO is the position, column 1 the name. An unknown table yields no rows,
    // hence false.
    const char* name = st.ColumnText(1);
    if (name && std::strcmp(name, column) == 0) return true;
  }
  return false;
}

int SQLiteDB::GetErrorCode() const { return db_ ? sqlite3_errcode(db_) : 0; }
int SQLiteDB::GetExtendedErrorCode() const { return db_ ? sqlite3_extended_errcode(db_) : 0; }
// Copied into a string because SQLite may overwrite its own text at the next call on the
// connection.
std::string SQLiteDB::GetErrorMessage() const { return db_ ? sqlite3_errmsg(db_) : std::string(); }
// Counts the rows of the latest INSERT, UPDATE or DELETE; -1 tells a closed connection from a
// statement that changed nothing.
int SQLiteDB::GetChanges() const { return db_ ? sqlite3_changes(db_) : -1; }
int SQLiteDB::GetTotalChanges() const { return db_ ? sqlite3_total_changes(db_) : -1; }
int64_t SQLiteDB::GetLastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : -1; }
int SQLiteDB::SetBusyTimeout(int ms) { return db_ ? sqlite3_busy_timeout(db_, ms) : SQLITE_MISUSE; }
int SQLiteDB::GetLibVersionNumber() { return sqlite3_libversion_number(); }

// ---- SQLiteAutoTransaction ----

SQLiteAutoTransaction::SQLiteAutoTransaction(SQLiteDB* db) : db_(db) { Begin(); }

SQLiteAutoTransaction::~SQLiteAutoTransaction() {
  if (begun_) Rollback();
}

bool SQLiteAutoTransaction::Begin() {
  if (!db_ || !db_->IsOpen() || begun_) return false;
  // A plain BEGIN takes no lock on the file yet, so a busy file shows up at a later read or write,
  // or at END.
  begun_ = db_->Execute("BEGIN") == SQLITE_OK;
  return begun_;
}

bool SQLiteAutoTransaction::Commit() {
  if (!db_) return false;
  bool ok = db_->Execute("END") == SQLITE_OK;
  // A refused END leaves the transaction open; the destructor then rolls it back.
  if (ok) begun_ = false;
  return ok;
}

bool SQLiteAutoTransaction::Rollback() {
  if (!db_) return false;
  // Cleared before the outcome is known: after some errors SQLite has already rolled back by
  // itself and refuses ROLLBACK, and the destructor must not try again.
  begun_ = false;
  return db_->Execute("ROLLBACK") == SQLITE_OK;
}

}  // namespace ndb
