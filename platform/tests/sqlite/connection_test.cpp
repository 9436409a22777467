#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/tests/sqlite/database.hpp"

namespace platform::sqlite {
namespace {

using Connections = Database;

TEST_F(Connections, OpenAsAsked) {
  // SQLite reports the resolved path, so links on the way to the temporary directory are resolved
  // in the expected one too.
  EXPECT_EQ(db.file_name(), std::filesystem::canonical(path()).string());
  must(db.run("CREATE TABLE t(a)"));

  Connection reader = open({.access = Access::read_only});
  EXPECT_EQ(must(reader.one<int>("SELECT count(*) FROM t")), 0);
  EXPECT_TRUE(must_fail(reader.run("INSERT INTO t VALUES (1)")).is(Code::read_only));

  // Without leave to create, a missing file is an error, and the attempt must not leave an empty
  // file behind.
  EXPECT_TRUE(must_fail(Connection::open(path("new.db"), {.create = false})).is(Code::cannot_open));
  EXPECT_FALSE(std::filesystem::exists(path("new.db")));

  // The options ask for no read-only access here; the mode=ro in the URI alone brings it about.
  Connection by_uri = must(Connection::open("file:" + path() + "?mode=ro", {.uri = true}));
  EXPECT_TRUE(must_fail(by_uri.run("INSERT INTO t VALUES (1)")).is(Code::read_only));

  Connection memory = must(Connection::open(":memory:"));
  EXPECT_EQ(memory.file_name(), "");
  // With the memory option "scratch" is just a name, so no such file may turn up in the working
  // directory.
  Connection named = must(Connection::open("scratch", {.memory = true}));
  EXPECT_EQ(named.file_name(), "");
  EXPECT_FALSE(std::filesystem::exists("scratch"));
}

TEST_F(Connections, PragmaValuesAreWrittenAsLiterals) {
  must(db.set_pragma("journal_mode", "wal"));
  EXPECT_EQ(must(db.one<std::string>("PRAGMA journal_mode")), "wal");
  must(db.set_pragma("user_version", "16"));
  EXPECT_EQ(must(db.one<int>("PRAGMA user_version")), 16);
  // The quote would end the literal early if it were not escaped, and the rest would run as SQL;
  // success shows that the whole value stayed inside the literal.
  must(db.set_pragma("key", "it's; DROP TABLE x"));

  // A name cannot be written as a literal, so it is checked before any SQL is made of it. The
  // version still being 16 afterwards shows that nothing ran.
  const Error error = must_fail(db.set_pragma("user_version = 3; --", "1"));
  EXPECT_EQ(error.text(), R"("user_version = 3; --" is not a pragma name)");
  EXPECT_EQ(must(db.one<int>("PRAGMA user_version")), 16);
}

TEST_F(Connections, AScriptRunsItsStatementsUntilOneFails) {
  // Unlike run, a script may hold a SELECT; its rows are dropped.
  must(db.run_script("CREATE TABLE a(x); INSERT INTO a VALUES (1); SELECT * FROM a;"));
  const Error error =
      must_fail(db.run_script("INSERT INTO a VALUES (2); INSERT INTO nope VALUES (1);"
                              "CREATE TABLE b(x);"));
  EXPECT_EQ(error.text(), "no such table: nope");
  // What ran before the failure stays: one row from the first script and one from the second make
  // 2. Nothing after the failing statement is run, so table b is missing.
  EXPECT_EQ(must(db.one<int>("SELECT count(*) FROM a")), 2);
  EXPECT_EQ(must(db.one<int>("SELECT count(*) FROM sqlite_master WHERE name = 'b'")), 0);
}

// The number of times the query's phrases are found in the row.
void instances(const Fts5ExtensionApi* api, Fts5Context* match, sqlite3_context* result, int,
               sqlite3_value**) {
  int count = 0;
  // A failed count is passed on as the query's error, since an answer of 0 would look like a row
  // without matches.
  if (const int status = api->xInstCount(match, &count); status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  sqlite3_result_int(result, count);
}

// A full-text function added to a connection answers for each row of its full-text queries, on
// that connection alone.
TEST_F(Connections, AFulltextFunctionAnswersForEachRowOfAMatch) {
  must(
      db.run_script("CREATE VIRTUAL TABLE words USING fts5(text);"
                    "INSERT INTO words(rowid, text) VALUES (1, 'red red blue'), (2, 'red');"));
  must(db.add_fulltext_function("instances", instances));
  // 'red' is found twice in 'red red blue' and once in 'red', hence 2 and 1.
  EXPECT_EQ(
      (must(db.query<std::int64_t, int>(
          "SELECT rowid, instances(words) FROM words WHERE words MATCH 'red' ORDER BY rowid"))),
      (std::vector<std::tuple<std::int64_t, int>>{{1, 2}, {2, 1}}));
  Connection other = open();
  EXPECT_TRUE(
      must_fail(other.query<int>("SELECT instances(words) FROM words WHERE words MATCH 'red'"))
          .is(Code::error));
}

// SQLite hands a bound pointer back only to a caller that names the same type string. It keeps the
// string's address, so the string must outlive the binding, as a literal does.
constexpr const char* kTally = "tally";

// Adds its second argument to the total that its first points to, and answers the new total.
void tally(sqlite3_context* result, int, sqlite3_value** arguments) {
  // Null comes back for a plain SQL value and for a pointer bound under another type, so it is
  // checked before the total is touched.
  auto* total = static_cast<std::int64_t*>(sqlite3_value_pointer(arguments[0], kTally));
  if (total == nullptr) {
    // The -1 tells SQLite to read the message up to its terminating zero.
    sqlite3_result_error(result, "no total to add to", -1);
    return;
  }
  *total += sqlite3_value_int64(arguments[1]);
  sqlite3_result_int64(result, *total);
}

// A function added to a connection reads the caller's object bound as a pointer, in every row;
// SQL sees that pointer as NULL, and a trigger cannot call the function.
TEST_F(Connections, AFunctionReadsTheCallersObjectBoundAsAPointer) {
  must(db.run_script("CREATE TABLE n(x); INSERT INTO n VALUES (1), (2), (4);"));
  must(db.add_function("tally", 2, tally));
  std::int64_t total = 10;
  // Only the address is bound, so total has to stay alive while the query runs.
  const Argument::Pointer to_total{.address = &total, .type = kTally};
  // Starting from 10, the rows 1, 2 and 4 give 11, 13 and 17, and the caller's own variable ends
  // at 17.
  EXPECT_EQ(must(db.query<std::int64_t>("SELECT tally(?1, x) FROM n ORDER BY x", to_total)),
            (std::vector<std::int64_t>{11, 13, 17}));
  EXPECT_EQ(total, 17);
  EXPECT_TRUE(must(db.one<bool>("SELECT ?1 IS NULL", to_total)));

  // The address is the right one, but the type differs, which is enough for the function to get
  // null.
  const Argument::Pointer other_type{.address = &total, .type = "other"};
  EXPECT_EQ(must_fail(db.one<std::int64_t>("SELECT tally(?1, 1)", other_type)).text(),
            "no total to add to");
  must(
      db.run_script("CREATE TABLE log(x); CREATE TRIGGER t AFTER INSERT ON log BEGIN "
                    "SELECT tally(NULL, NEW.x); END;"));
  EXPECT_TRUE(must_fail(db.run("INSERT INTO log VALUES (1)")).is(Code::error));
  EXPECT_EQ(total, 17);
}

TEST(PrivateDatabases, ADatabaseAndTheFilesBesideItAreTheOwnersAlone) {
  TempDir dir;
  auto mode_of = [&](std::string_view name) {
    struct stat status{};
    EXPECT_EQ(::stat((dir / name).c_str(), &status), 0) << name;
    // Drops the file type bits, leaving the permissions to compare with an octal number.
    return status.st_mode & 07777;
  };
  // This umask would let others read a new file, so a mode of 0600 has to come from the
  // connection. The umask belongs to the whole process and is put back below.
  const mode_t umask = ::umask(0022);
  {
    // The inner block keeps the connection open while the -wal and -shm files are looked at, as
    // SQLite removes them when the last connection closes.
    auto db = must(Connection::open((dir / "new.db").string()));
    EXPECT_EQ(mode_of("new.db"), 0600u) << "private before anything is written";
    must(db.run_script("PRAGMA journal_mode = WAL; CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
    EXPECT_EQ(mode_of("new.db-wal"), 0600u);
    EXPECT_EQ(mode_of("new.db-shm"), 0600u);
  }
  must(Connection::open("file:" + (dir / "by-uri.db").string(), {.uri = true}));
  EXPECT_EQ(mode_of("by-uri.db"), 0600u);
  ::umask(umask);

  ::chmod((dir / "new.db").c_str(), 0644);
  must(Connection::open((dir / "new.db").string(), {.access = Access::read_only}));
  EXPECT_EQ(mode_of("new.db"), 0644u) << "a reader changes nothing";
  must(Connection::open((dir / "new.db").string()));
  EXPECT_EQ(mode_of("new.db"), 0600u) << "one made before is made private when opened to write";
}

}  // namespace
}  // namespace platform::sqlite
