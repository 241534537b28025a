#include "base/SQLiteDB.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/base/sqlite_test_util.h"

namespace {

using dbtest::TempDir;

class SqliteWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.OpenInMemory());
    ASSERT_EQ(SQLITE_OK, db_.Execute("CREATE TABLE items(Name TEXT, qty INTEGER);"
                                     "CREATE INDEX idx_name ON items(Name);"
                                     "INSERT INTO items VALUES('a', 1), (NULL, 2);"));
  }
  int Count() {
    ndb::SQLiteResultTable t;
    EXPECT_EQ(SQLITE_OK, db_.Query("SELECT count(*) FROM items", t));
    return std::stoi(t.GetValue(0, 0));
  }
  ndb::SQLiteDB db_;
};

TEST_F(SqliteWrapper, OpenWithNullNameClosesAndFails) {
  EXPECT_FALSE(db_.Open(nullptr));
  EXPECT_FALSE(db_.IsOpen()) << "the earlier connection must be closed first";
  EXPECT_EQ(SQLITE_MISUSE, db_.Execute("SELECT 1"));
  EXPECT_EQ(-1, db_.GetChanges());
  EXPECT_EQ("", db_.GetErrorMessage());
}

TEST_F(SqliteWrapper, OpenFailureLeavesNothingOpen) {
  TempDir dir;
  EXPECT_FALSE(db_.Open(dir.File("missing/x.db").c_str()));
  EXPECT_FALSE(db_.IsOpen());
}

TEST_F(SqliteWrapper, QueryTableCellsAndBounds) {
  ndb::SQLiteResultTable t;
  ASSERT_EQ(SQLITE_OK, db_.Query("SELECT Name, qty FROM items ORDER BY qty", t));
  EXPECT_EQ(2, t.GetRowCount());
  EXPECT_EQ(2, t.GetColumnCount());
  EXPECT_STREQ("Name", t.GetColumnName(0));
  EXPECT_STREQ("a", t.GetValue(0, 0));
  EXPECT_EQ(nullptr, t.GetValue(1, 0)) << "SQL NULL is a null cell";
  EXPECT_STREQ("2", t.GetRow(1)[1]);
  EXPECT_EQ(nullptr, t.GetValue(2, 0));
  EXPECT_EQ(nullptr, t.GetValue(0, 2));
  EXPECT_EQ(nullptr, t.GetValue(-1, 0));
  EXPECT_EQ(nullptr, t.GetColumnName(2));

  ASSERT_EQ(SQLITE_OK, db_.Query("SELECT Name FROM items WHERE qty > 10", t));
  EXPECT_EQ(0, t.GetRowCount());
  EXPECT_EQ(nullptr, t.GetValue(0, 0));

  EXPECT_NE(SQLITE_OK, db_.Query("SELECT nope FROM items", t));
  EXPECT_TRUE(t.IsEmpty());
}

TEST_F(SqliteWrapper, ExistenceQueries) {
  EXPECT_TRUE(db_.DoesTableExist("items"));
  EXPECT_FALSE(db_.DoesTableExist("idx_name"));
  EXPECT_TRUE(db_.DoesIndexExist("idx_name"));
  EXPECT_TRUE(db_.DoesColumnExist("items", "Name"));
  EXPECT_FALSE(db_.DoesColumnExist("items", "name")) << "column names compare byte-exact";
  EXPECT_FALSE(db_.DoesColumnExist("nothere", "Name"));
}

TEST_F(SqliteWrapper, StatementBindsStepsAndResets) {
  ndb::SQLiteStatement st;
  ASSERT_EQ(SQLITE_OK, db_.Prepare(st, "SELECT qty FROM items WHERE Name = ?"));
  ASSERT_EQ(SQLITE_OK, st.BindText(1, "a"));
  ASSERT_EQ(SQLITE_ROW, st.Step());
  EXPECT_EQ(1, st.ColumnInt(0));
  EXPECT_EQ(SQLITE_DONE, st.Step());
  EXPECT_TRUE(st.IsEof());
  ASSERT_EQ(SQLITE_OK, st.Reset());
  EXPECT_FALSE(st.IsEof());
  EXPECT_EQ(SQLITE_ROW, st.Step());

  ndb::SQLiteStatement moved(std::move(st));
  EXPECT_FALSE(st.IsValid());
  EXPECT_TRUE(st.IsEof());
  EXPECT_TRUE(moved.IsValid());
}

TEST_F(SqliteWrapper, UnpreparedStatementNeverTouchesSqlite) {
  ndb::SQLiteStatement st;
  EXPECT_EQ(SQLITE_MISUSE, st.Step());
  EXPECT_EQ(SQLITE_MISUSE, st.Reset());
  EXPECT_EQ(SQLITE_MISUSE, st.BindInt(1, 3));
  EXPECT_EQ(SQLITE_MISUSE, st.BindText(1, "x"));
  EXPECT_EQ(SQLITE_MISUSE, st.BindValue(1, nullptr));
  EXPECT_EQ(nullptr, st.ColumnText(0));
  EXPECT_EQ(0, st.ColumnInt64(0));
  EXPECT_EQ(0.0, st.ColumnDouble(0));
  EXPECT_FALSE(st.ColumnHasValue(0));
  EXPECT_EQ(SQLITE_OK, st.Finalize());
}

TEST_F(SqliteWrapper, FinalizeAfterAFailedStepReleasesTheStatementOnce) {
  ASSERT_EQ(SQLITE_OK, db_.Execute("CREATE TABLE u(k PRIMARY KEY); INSERT INTO u VALUES(1)"));
  ndb::SQLiteStatement st;
  ASSERT_EQ(SQLITE_OK, db_.Prepare(st, "INSERT INTO u VALUES(1)"));
  EXPECT_EQ(SQLITE_CONSTRAINT, st.Step());
  EXPECT_EQ(SQLITE_CONSTRAINT, st.Finalize());
  EXPECT_FALSE(st.IsValid()) << "a destroyed statement must not be finalized again";
  EXPECT_EQ(SQLITE_OK, st.Finalize());
  EXPECT_TRUE(db_.Close()) << "no statement may be left open";
}

TEST_F(SqliteWrapper, CloseIsRefusedWhileAStatementIsOpen) {
  ndb::SQLiteStatement st;
  ASSERT_EQ(SQLITE_OK, db_.Prepare(st, "SELECT 1"));
  EXPECT_FALSE(db_.Close());
  EXPECT_TRUE(db_.IsOpen());
  st.Finalize();
  EXPECT_TRUE(db_.Close());
}

TEST_F(SqliteWrapper, TransactionLeftOpenIsRolledBack) {
  {
    ndb::SQLiteAutoTransaction tx(&db_);
    ASSERT_TRUE(tx.IsBegun());
    ASSERT_EQ(SQLITE_OK, db_.Execute("INSERT INTO items VALUES('b', 3)"));
    // Scope left early, as after a failed step: nothing may persist.
  }
  EXPECT_EQ(2, Count());
  {
    ndb::SQLiteAutoTransaction tx(&db_);
    ASSERT_EQ(SQLITE_OK, db_.Execute("INSERT INTO items VALUES('b', 3)"));
    EXPECT_TRUE(tx.Commit());
  }
  EXPECT_EQ(3, Count());
}

TEST_F(SqliteWrapper, InnerTransactionNeverEndsTheOuterOne) {
  ASSERT_EQ(SQLITE_OK, db_.Execute("BEGIN"));
  ASSERT_EQ(SQLITE_OK, db_.Execute("INSERT INTO items VALUES('c', 4)"));
  {
    ndb::SQLiteAutoTransaction inner(&db_);
    EXPECT_FALSE(inner.IsBegun()) << "BEGIN inside a transaction fails";
  }
  EXPECT_EQ(0, sqlite3_get_autocommit(db_.GetHandle())) << "the outer transaction was ended";
  ASSERT_EQ(SQLITE_OK, db_.Execute("ROLLBACK"));
  EXPECT_EQ(2, Count());
}

}  // namespace
