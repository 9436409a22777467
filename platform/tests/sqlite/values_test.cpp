/*
 * Checks the passage of values between C++ and SQLite in both directions: what is bound as a
 * parameter, and what a row gives back as single values, tuples or mapped structs. Reading is
 * strict, so a column of another type or a number that does not fit is an error that names the
 * column, in place of SQLite's silent conversions. The first tests work on single values in the
 * bare database; those on the Rows fixture read a small table whole, one row at a time, or with a
 * callback.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/sqlite/database.hpp"

namespace platform::sqlite {
namespace {

using Values = Database;

TEST_F(Values, EveryTypeComesBackAsItWasBound) {
  using namespace std::string_literals;
  const Blob bytes{std::byte{0}, std::byte{0xff}, std::byte{7}};
  // The s suffix keeps the length, so the zero byte and the x after it belong to the text; a plain
  // literal would end at the zero.
  const std::string text = "é\0x"s;
  must(db.run("CREATE TABLE v(i, u, d, t, b, n, yes, no)"));
  // The shifts give 2^62, an unsigned number that still fits SQLite's signed INTEGER. The columns
  // have no declared type, so nothing is converted when stored.
  must(db.run("INSERT INTO v VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              std::numeric_limits<std::int64_t>::min(), std::uint64_t{1} << 63 >> 1, 2.5, text,
              bytes, std::optional<int>(), true, false));

  EXPECT_EQ(must(db.one<std::string>("SELECT group_concat(typeof(c), ' ') FROM ("
                                     "SELECT i AS c FROM v UNION ALL SELECT u FROM v UNION ALL "
                                     "SELECT d FROM v UNION ALL SELECT t FROM v UNION ALL "
                                     "SELECT b FROM v UNION ALL SELECT n FROM v)")),
            "integer integer real text blob null");
  // The null was bound as an optional int and is read as an optional string, since a NULL keeps no
  // trace of its type. The two bools are stored as the integers 1 and 0.
  const auto [i, u, d, t, b, n, yes, no] =
      must(db.one<std::int64_t, std::uint64_t, double, std::string, Blob,
                  std::optional<std::string>, bool, bool>("SELECT * FROM v"));
  EXPECT_EQ(i, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(u, std::uint64_t{1} << 62);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(t, text);
  EXPECT_EQ(b, bytes);
  EXPECT_EQ(n, std::nullopt);
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
}

TEST_F(Values, EmptyTextAndBytesAreNotNull) {
  // A default view has a null data pointer, and SQLite takes a null pointer in a bind as NULL, so
  // an empty value needs care to arrive as text or blob.
  const auto [text, bytes] = must(db.one<std::string, std::string>("SELECT typeof(?1), typeof(?2)",
                                                                   std::string_view(), Blob()));
  EXPECT_EQ(text, "text");
  EXPECT_EQ(bytes, "blob");
  EXPECT_EQ(must(db.one<std::optional<std::string>>("SELECT ?1", std::string_view())), "");
  // SQLite also gives a null pointer for a blob of no bytes, which must be read as empty and not
  // as missing.
  EXPECT_EQ(must(db.one<Blob>("SELECT ?1", Blob())), Blob());
}

TEST_F(Values, OptionalsBindTheirValueOrNull) {
  const std::optional<std::string> name = "inbox";
  const auto [some, none] = must(db.one<std::optional<std::string>, std::optional<std::int64_t>>(
      "SELECT ?1, ?2", name, std::optional<std::int64_t>()));
  EXPECT_EQ(some, "inbox");
  EXPECT_EQ(none, std::nullopt);
}

TEST_F(Values, AnIntegerIsReadIntoANarrowerTypeOnlyWhenItFits) {
  // 65535 is the largest value sixteen bits hold, and 65536 below is the first one refused instead
  // of being wrapped to 0.
  EXPECT_EQ(must(db.one<std::uint16_t>("SELECT 65535")), 65535);
  EXPECT_EQ(must(db.one<int>("SELECT -2147483648")), std::numeric_limits<int>::min());
  EXPECT_EQ(must(db.one<double>("SELECT 3")), 3.0) << "an integer reads as a double";
  const Error error = must_fail(db.one<std::uint16_t>("SELECT 65536 AS status"));
  EXPECT_EQ(error.text(), R"(column 0 "status" holds 65536, outside 0 to 65535)");
  EXPECT_TRUE(error.is(Code::range));
}

TEST_F(Values, AnUnsignedValueBeyondTheSignedRangeIsRefused) {
  // An INTEGER ends at 9223372036854775807. Casting this value to signed would store -1, so it is
  // refused when bound. Parameters are counted from 1 in messages, as in ?1, but columns from 0.
  const Error error =
      must_fail(db.one<std::uint64_t>("SELECT ?1", std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(error.text(), "parameter 1 is 18446744073709551615, more than an INTEGER holds");
  EXPECT_TRUE(error.is(Code::range));
}

// Puts the type to be read into the template argument and leaves it out of the signature, so that
// reads of different types fit the one function pointer in the table below.
template <class... T>
Error read_fails(Connection& db, std::string_view sql) {
  return must_fail(db.one<T...>(sql));
}

TEST_F(Values, AColumnOfAnotherTypeIsRefusedByName) {
  struct Case {
    std::string_view sql;
    Error (*read)(Connection&, std::string_view);
    Code code;
    std::string_view text;
  };
  // The code tells two failures apart: mismatch for a value of the wrong type, range for an
  // integer of the right type that does not fit, such as 2 for a bool. A column that is not there
  // is a range error too, even when read as an optional, so a query with too few columns does not
  // pass for a NULL.
  const Case cases[] = {
      {"SELECT 'x' AS subject", read_fails<std::int64_t>, Code::mismatch,
       R"(column 0 "subject" is text, not an integer)"},
      {"SELECT 1.5 AS size", read_fails<std::int64_t>, Code::mismatch,
       R"(column 0 "size" is a real number, not an integer)"},
      {"SELECT NULL AS name", read_fails<std::string>, Code::mismatch,
       R"(column 0 "name" is null, not text)"},
      {"SELECT 7 AS name", read_fails<std::string>, Code::mismatch,
       R"(column 0 "name" is an integer, not text)"},
      {"SELECT x'00' AS body", read_fails<std::string>, Code::mismatch,
       R"(column 0 "body" is a blob, not text)"},
      {"SELECT 'x' AS body", read_fails<Blob>, Code::mismatch,
       R"(column 0 "body" is text, not a blob)"},
      {"SELECT 'x' AS ratio", read_fails<double>, Code::mismatch,
       R"(column 0 "ratio" is text, not a real number)"},
      {"SELECT 2 AS seen", read_fails<bool>, Code::range,
       R"(column 0 "seen" holds 2, outside 0 to 1)"},
      {"SELECT -1 AS revision", read_fails<std::uint64_t>, Code::range,
       R"(column 0 "revision" holds -1, outside 0 to 18446744073709551615)"},
      {"SELECT 1", read_fails<int, int>, Code::range, "no column 1 in a row of 1"},
      {"SELECT 1", read_fails<int, std::optional<int>>, Code::range, "no column 1 in a row of 1"},
  };
  for (const Case& c : cases) {
    const Error error = c.read(db, c.sql);
    EXPECT_EQ(error.text(), c.text) << c.sql;
    EXPECT_TRUE(error.is(c.code)) << c.sql;
  }
}

struct ThreadName {
  std::string thread;
  std::optional<std::string> name;
  int messages = 0;

  // The members are matched to a row's columns by position, as pointers to members carry no names;
  // a query must give its columns in this order. The call is qualified because inside the struct
  // `columns` means this field.
  static constexpr auto columns =
      sqlite::columns(&ThreadName::thread, &ThreadName::name, &ThreadName::messages);
  bool operator==(const ThreadName&) const = default;
};

class Rows : public Database {
 protected:
  // The NULL name of t2 serves twice: it must read as an empty optional, and it must stop a
  // callback that wants text.
  void SetUp() override {
    must(
        db.run_script("CREATE TABLE names(thread TEXT, name TEXT, messages INTEGER);"
                      "INSERT INTO names VALUES ('t1', 'Trip', 3), ('t2', NULL, 1),"
                      " ('t3', 'Rent', 2);"));
  }
};

TEST_F(Rows, AreReadIntoMappedStructsAndTuples) {
  // The expected vectors stand in parentheses because the macro would otherwise split them at the
  // commas inside their braces.
  EXPECT_EQ(
      must(db.query<ThreadName>("SELECT * FROM names ORDER BY thread")),
      (std::vector<ThreadName>{{"t1", "Trip", 3}, {"t2", std::nullopt, 1}, {"t3", "Rent", 2}}));
  EXPECT_EQ(must(db.query<std::string, int>(
                "SELECT thread, messages FROM names WHERE messages > ?1 ORDER BY thread", 1)),
            (std::vector<std::tuple<std::string, int>>{{"t1", 3}, {"t3", 2}}));
  // For query, no rows is an empty vector and not an error, unlike for one.
  EXPECT_EQ(must(db.query<std::string>("SELECT thread FROM names WHERE 0")).size(), 0u);
}

TEST_F(Rows, OneNeedsARowAndOptionalDoesNot) {
  // The row for t3 exists and the one for t9 does not, and the latter gives an empty optional.
  EXPECT_EQ(must(db.optional<std::string>("SELECT name FROM names WHERE thread = ?1", "t3")),
            "Rent");
  EXPECT_EQ(must(db.optional<std::string>("SELECT name FROM names WHERE thread = ?1", "t9")),
            std::nullopt);
  const Error error = must_fail(db.one<std::string>("SELECT name FROM names WHERE 0"));
  EXPECT_EQ(error.text(), "query gave no row");
  EXPECT_TRUE(error.is(Code::not_found));
}

TEST_F(Rows, EachVisitsInOrderAndStopsAtTheFirstError) {
  std::vector<std::string> seen;
  // A callback without a result visits all rows; the one below returns a Result, and through it
  // can end the walk.
  must(db.each("SELECT thread FROM names WHERE messages >= ?1 ORDER BY thread", {1},
               [&](const Row& row) { seen.push_back(must(row.text(0))); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"t1", "t2", "t3"}));

  seen.clear();
  const Error error = must_fail(db.each("SELECT thread, name FROM names ORDER BY thread", {},
                                        [&](const Row& row) -> Result<void> {
                                          // The thread is noted before the name is read, so t2 is
                                          // in the list although its NULL name fails on the next
                                          // line. TRY returns that error from the callback, each
                                          // passes it on, and t3 is not visited.
                                          seen.push_back(TRY(row.text(0)));
                                          TRY(row.text(1));
                                          return {};
                                        }));
  EXPECT_EQ(error.text(), R"(column 1 "name" is null, not text)");
  EXPECT_EQ(seen, (std::vector<std::string>{"t1", "t2"}));
}

}  // namespace
}  // namespace platform::sqlite
