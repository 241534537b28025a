// Thin object layer over SQLite's C interface. Nothing throws: every operation answers
// SQLite's result code or a bool. No class locks anything; a connection shared by threads
// must be opened with SQLITE_OPEN_FULLMUTEX so that SQLite serialises the calls.
// A non-empty key at Open hands the connection to the page codec (base/SQLiteCodec.h).
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ndb {

class SQLiteDB;

// A prepared statement. Column and bind accessors call SQLite directly on the held handle;
// without a handle a column accessor answers zero and a bind accessor SQLITE_MISUSE.
// Bound texts and blobs are not copied: they must outlive the statement's next Step.
class SQLiteStatement {
 public:
  SQLiteStatement() = default;
  virtual ~SQLiteStatement();
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;
  SQLiteStatement(SQLiteStatement&& other) noexcept;
  SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;

  // Answers the error of a failed last step, if any; the handle is gone either way.
  int Finalize();
  int Reset();
  int Step();
  bool IsEof() const { return eof_; }
  bool IsValid() const { return stmt_ != nullptr; }
  sqlite3_stmt* GetHandle() const { return stmt_; }

  const void* ColumnBlob(int column) const;
  int ColumnBytes(int column) const;
  int ColumnBytes16(int column) const;
  double ColumnDouble(int column) const;
  int ColumnInt(int column) const;
  int64_t ColumnInt64(int column) const;
  const char* ColumnText(int column) const;
  const void* ColumnText16(int column) const;
  int ColumnType(int column) const;
  sqlite3_value* ColumnValue(int column) const;
  bool ColumnHasValue(int column) const { return ColumnValue(column) != nullptr; }

  int BindBlob(int index, const void* bytes, int length);
  int BindDouble(int index, double value);
  int BindInt(int index, int value);
  int BindInt64(int index, int64_t value);
  int BindNull(int index);
  // A negative length takes the text up to its terminating zero.
  int BindText(int index, const char* text, int byteLength = -1);
  // A negative length takes twice the character count.
  int BindText16(int index, const char16_t* text, int byteLength = -1);
  int BindValue(int index, const sqlite3_value* value);
  int BindZeroBlob(int index, int length);

 private:
  friend class SQLiteDB;
  sqlite3_stmt* stmt_ = nullptr;
  bool eof_ = true;
};

// The whole result of one query as SQLite's string table. Cells are null for SQL NULL.
class SQLiteResultTable {
 public:
  SQLiteResultTable() = default;
  virtual ~SQLiteResultTable();
  SQLiteResultTable(const SQLiteResultTable&) = delete;
  SQLiteResultTable& operator=(const SQLiteResultTable&) = delete;
  SQLiteResultTable(SQLiteResultTable&& other) noexcept;
  SQLiteResultTable& operator=(SQLiteResultTable&& other) noexcept;

  int GetRowCount() const { return rows_; }
  int GetColumnCount() const { return columns_; }
  // Null outside the table.
  const char* GetValue(int row, int column) const;
  // No range check: callers stay below GetRowCount().
  char** GetRow(int row) const { return data_ + static_cast<ptrdiff_t>(row) * columns_; }
  const char* GetColumnName(int column) const;
  bool IsEmpty() const { return table_ == nullptr; }
  void Free();

 private:
  friend class SQLiteDB;
  int rows_ = 0;
  int columns_ = 0;
  char** table_ = nullptr;
  char** data_ = nullptr;
};

class SQLiteDB {
 public:
  SQLiteDB() = default;
  // Interrupts and closes.
  virtual ~SQLiteDB();
  SQLiteDB(const SQLiteDB&) = delete;
  SQLiteDB& operator=(const SQLiteDB&) = delete;
  SQLiteDB(SQLiteDB&& other) noexcept;
  SQLiteDB& operator=(SQLiteDB&& other) noexcept;

  // Closes any open connection first. An empty key opens the file as it is; a non-empty key
  // keys it through the page codec.
  bool Open(const char* fileName, const std::string& key = std::string(),
            int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  bool OpenInMemory(int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // True when nothing is open; false (handle kept) while statements are still open.
  bool Close();
  void Interrupt();
  bool IsOpen() const { return db_ != nullptr; }
  // The main database takes no write (opened so, or its header says so once it has been read).
  bool IsReadOnly() const;
  sqlite3* GetHandle() const { return db_; }

  int Execute(const char* sql, int (*callback)(void*, int, char**, char**) = nullptr,
              void* callbackArg = nullptr);
  int Query(const char* sql, SQLiteResultTable& table);
  // A negative length takes the text with its terminating zero.
  int Prepare(SQLiteStatement& statement, const char* sql, int byteLength = -1);
  bool Vacuum();

  bool DoesTableExist(const char* name);
  bool DoesIndexExist(const char* name);
  bool DoesObjectExist(const char* name, const char* type);
  // The table name is placed into the PRAGMA text as given; the column compares byte-exact.
  bool DoesColumnExist(const char* table, const char* column);

  int GetErrorCode() const;
  int GetExtendedErrorCode() const;
  std::string GetErrorMessage() const;
  int GetChanges() const;
  int GetTotalChanges() const;
  int64_t GetLastInsertRowId() const;
  int SetBusyTimeout(int milliseconds);
  static int GetLibVersionNumber();

 private:
  sqlite3* db_ = nullptr;
};

// Scoped transaction. Work is kept only by an explicit Commit: leaving the scope with the
// transaction still open rolls it back, so an early return or a failed step persists nothing.
class SQLiteAutoTransaction {
 public:
  explicit SQLiteAutoTransaction(SQLiteDB* db);
  virtual ~SQLiteAutoTransaction();
  SQLiteAutoTransaction(const SQLiteAutoTransaction&) = delete;
  SQLiteAutoTransaction& operator=(const SQLiteAutoTransaction&) = delete;

  // Only a successful "BEGIN" marks the transaction as ours, so a failed one (say, inside
  // another transaction) never ends the outer transaction.
  bool Begin();
  bool Commit();
  bool Rollback();
  bool IsBegun() const { return begun_; }

 private:
  SQLiteDB* db_;
  bool begun_ = false;
};

}  // namespace ndb
