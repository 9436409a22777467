/*
 * Checks how query text becomes a tree of conditions, which values its SQL binds and which texts
 * are refused. Tests compare the parsed root with a tree built by hand, the bound parameters with
 * a list, or the error with its exact wording. The same grammar is entered in three ways: parse
 * for plain queries, parse_rule, which also knows view:, and parse_search, which adds limits on
 * wildcards and OR. No database is opened here.
 */
#include <format>
#include <string>

#include <gtest/gtest.h>

#include "model/src/query.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::model {
namespace {

// Quotes in the word are part of the stored text, so a quoted word must be passed with them.
Condition text(std::string word) { return {Term{Term::Text{std::move(word)}}}; }

Term only_term(std::string_view query, bool rule = false) {
  const Query parsed = must(Query::parse_with(query, rule));
  // The pointer is null when the root is a group or matches everything. The failure is then
  // recorded and an empty text term returned, so the caller's comparison can still run. The term
  // is returned by value because found points into the local query.
  const auto* found = std::get_if<Term>(&parsed.root.value);
  if (found == nullptr) ADD_FAILURE() << query << " is not a single term";
  return found != nullptr ? *found : Term{Term::Text{""}};
}

TEST(QueryParse, BlankTextMatchesEverything) {
  // The ideographic space and the no-break space count as blank too.
  for (std::string_view blank : {"", "  \t\n", "\u3000\u00a0"}) {
    const Query query = must(Query::parse(blank));
    EXPECT_EQ(query.root, Condition{All{}});
    // The SQL is "1", true for each row, so a blank query can stand in a WHERE clause like any
    // other.
    EXPECT_EQ(query.sql(), (SqlQuery{"1", {}}));
  }
}

TEST(QueryParse, OrBindsLooserThanAndAndParenthesesGroup) {
  // "a OR b c" is read as a OR (b AND c). Only upper-case OR without quotes is an operator: "or"
  // and "\"OR\"" are ordinary words.
  EXPECT_EQ(must(Query::parse("a OR b c")).root,
            (Condition{Or{{text("a"), Condition{And{{text("b"), text("c")}}}}}}));
  EXPECT_EQ(must(Query::parse("(a OR b) c")).root,
            (Condition{And{{Condition{Or{{text("a"), text("b")}}}, text("c")}}}));
  EXPECT_EQ(must(Query::parse("a or b")).root,
            (Condition{And{{text("a"), text("or"), text("b")}}}));
  EXPECT_EQ(must(Query::parse("a \"OR\" b")).root,
            (Condition{And{{text("a"), text("\"OR\""), text("b")}}}));
}

TEST(QueryParse, ParenthesesEndWordsExceptInsideQuotes) {
  // No spaces are needed around parentheses, and a group of one term leaves no extra node. A quote
  // opened inside a word protects both the space and the parentheses.
  EXPECT_EQ(must(Query::parse("a(b)c")).root, (Condition{And{{text("a"), text("b"), text("c")}}}));
  EXPECT_EQ(must(Query::parse("x\"(a b)\"")).root, text("x\"(a b)\""));
}

TEST(QueryParse, FailuresNameTheFault) {
  struct Case {
    std::string_view query;
    std::string_view error;
  };
  // Quotes are removed before the check for emptiness, so body:"" fails like body: alone. The NUL
  // case states its length because a plain literal would end at the NUL.
  for (const Case& c : std::initializer_list<Case>{
           {"a OR", "expected query term"},
           {"OR a", "expected query term"},
           {"()", "expected query term"},
           {"(a", "missing closing parenthesis"},
           {"a)", "unexpected token Close"},
           {"\"a b", "unterminated quoted phrase"},
           {"tag:", "tag must not be empty"},
           {"-tag:", "tag must not be empty"},
           {"note:", "note substring must not be empty"},
           {"-note:\"\"", "note substring must not be empty"},
           {"from:", "from substring must not be empty"},
           {"subject:", "subject substring must not be empty"},
           {"body:\"\"", "body substring must not be empty"},
           {"to:", "to substring must not be empty"},
           {"cc:", "cc substring must not be empty"},
           {"route:", "route view must not be empty"},
           {"domain:", "domain must not be empty"},
           {"verdict:In", "invalid verdict \"In\"; valid verdicts: in, out, pending"},
           {"state:Later", "invalid state \"Later\""},
           {"state:", "invalid state \"\""},
           {std::string_view("a\0b", 3), "query contains a NUL character"},
           {"caf\xe9", "query is not valid UTF-8"},
       }) {
    EXPECT_EQ(must_fail(Query::parse(c.query)).text(), c.error) << c.query;
  }
}

TEST(QueryParse, ViewIsAKeyOnlyInRules) {
  // Outside rules view: is not a key, so the word is searched as text instead of being refused.
  EXPECT_EQ(only_term("view:inbox"), (Term{Term::Text{"view:inbox"}}));
  EXPECT_EQ(only_term("view:inbox", true), (Term{Term::View{"inbox"}}));
  EXPECT_EQ(must_fail(Query::parse_rule("view:Inbox")).text(), "invalid view \"Inbox\"");
  EXPECT_EQ(must_fail(Query::parse_rule("view:")).text(), "invalid view \"\"");
}

TEST(QueryParse, WordsBecomeTerms) {
  struct Case {
    std::string_view word;
    Term term;
  };
  // A leading hyphen makes a negated tag even before a key such as from:, except that -note:
  // negates the note search. Backslashes make _ and % literal in LIKE patterns. In from: and note:
  // a * turns into %, but in body:a*b it stays a plain character. to:me is a tag in either case,
  // while quoting "me" searches the address. Keys are case-sensitive, and dir: without a value is
  // just text.
  for (const Case& c : std::initializer_list<Case>{
           {"-role:trash", {Term::Tag{"role:trash", false}}},
           {"-tag:role:trash", {Term::Tag{"role:trash", false}}},
           {"-from:x", {Term::Tag{"from:x", false}}},
           {"tag:\"x y\"", {Term::Tag{"\"x y\"", true}}},
           {"-", {Term::Text{"-"}}},
           {"verdict:pending", {Term::Verdict{Verdict::pending}}},
           {"state:later", {Term::State{"later"}}},
           {"route:Reading!", {Term::Route{"Reading!"}}},
           {"domain:ex_ample.com", {Term::Domain{"ex\\_ample.com"}}},
           {"from:a_b", {Term::Like{"a\\_b", LikeColumn::from_addr, false}}},
           {"from:*@news.com", {Term::Like{"%@news.com", LikeColumn::from_addr, true}}},
           {"subject:50%_off", {Term::Like{"50\\%\\_off", LikeColumn::subject, false}}},
           {"subject:\"big deal\"", {Term::Like{"big deal", LikeColumn::subject, false}}},
           {"body:a*b", {Term::Like{"a*b", LikeColumn::body_text, false}}},
           {"to:ME", {Term::Tag{"to:me", true}}},
           {"cc:mE", {Term::Tag{"cc:me", true}}},
           {"to:\"me\"", {Term::Like{"me", LikeColumn::to_addrs, false}}},
           {"note:call*", {Term::Note{"call%", true, false}}},
           {"-note:\"x\"", {Term::Note{"x", false, true}}},
           {"list:news", {Term::Tag{"list:news", true}}},
           {"account:work", {Term::Tag{"account:work", true}}},
           {"list", {Term::Tag{"list", true}}},
           {"lists", {Term::Text{"lists"}}},
           {"dir:", {Term::Text{"dir:"}}},
           {"Subject:x", {Term::Text{"Subject:x"}}},
           {"\"big deal\"", {Term::Text{"\"big deal\""}}},
       }) {
    EXPECT_EQ(only_term(c.word), c.term) << c.word;
  }
}

TEST(QueryParse, StrayHyphensAreIgnoredBetweenWords) {
  EXPECT_EQ(must(Query::parse("a - b")).sql(), must(Query::parse("a b")).sql());
  // A hyphen with nothing around it is kept as text. A text term binds the quoted phrase twice,
  // then its words.
  EXPECT_EQ(must(Query::parse("-")).sql().params,
            (std::vector<std::string>{"\"-\"", "\"-\"", "-"}));
}

TEST(QueryParse, StoredViewQueryCompilesToItsTerms) {
  const SqlQuery sql =
      must(Query::parse("dir:received verdict:pending -role:trash -role:junk")).sql();
  // verdict:pending binds nothing, and a negated tag binds its name without the hyphen.
  EXPECT_EQ(sql.params, (std::vector<std::string>{"dir:received", "role:trash", "role:junk"}));
  // The outer parentheses let the condition be combined with other SQL without changing its
  // meaning.
  EXPECT_TRUE(sql.sql.starts_with("(") && sql.sql.ends_with(")"));
}

TEST(QueryParse, PhraseSearchesBothIndexesAndEveryWordOfTheNote) {
  // The phrase goes to both indexes whole, but the note gets "big" and "deal" as separate words.
  EXPECT_EQ(must(Query::parse("\"big deal\"")).sql().params,
            (std::vector<std::string>{"\"big deal\"", "\"big deal\"", "big", "deal"}));
  EXPECT_EQ(must(Query::parse("domain:x.org")).sql().params,
            (std::vector<std::string>{"x.org", "x.org"}));
}

TEST(QueryText, EscapingAndPhrases) {
  EXPECT_EQ(like_pattern("a\\b%c_d*", false), "a\\\\b\\%c\\_d*");
  EXPECT_EQ(like_pattern("*x*", true), "%x%");
  // Inner quotes are doubled and the whole is wrapped. Text that is already quoted stays as it is,
  // but a lone quote does not count as quoted and is escaped.
  EXPECT_EQ(fts_query("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(fts_query("\"quoted\""), "\"quoted\"");
  EXPECT_EQ(fts_query("\""), "\"\"\"\"");
  std::vector<std::string> params;
  // A phrase of blanks has no words to look for, so there is no note condition and no value may be
  // bound.
  EXPECT_EQ(text_note_sql("\"  \"", params), std::nullopt);
  EXPECT_TRUE(params.empty());
}

TEST(QueryLimits, LongDeepOrCrowdedQueriesAreRefused) {
  const auto repeat = [](std::string_view part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
  };
  // Exactly kMaxDepth groups are accepted and one more is refused. In the unclosed text below, the
  // depth error comes before the missing parenthesis.
  const std::string deep = repeat("(", Query::kMaxDepth) + "a" + repeat(")", Query::kMaxDepth);
  EXPECT_TRUE(Query::parse(deep));
  EXPECT_FALSE(Query::parse("(" + deep + ")"));
  EXPECT_EQ(must_fail(Query::parse(repeat("(", 2 * Query::kMaxDepth))).text(),
            "query nests groups more than 16 deep");

  EXPECT_TRUE(Query::parse(repeat("a ", Query::kMaxTerms)));
  EXPECT_FALSE(Query::parse(repeat("a ", Query::kMaxTerms + 1)));
  EXPECT_FALSE(Query::parse(std::string(Query::kMaxBytes + 1, 'a')));
}

TEST(QueryLimits, SearchesBoundTheirWildcardTerms) {
  // All 64 terms are too short, and there are also too many of them; the expected error is the one
  // about length.
  std::string many = "s*";
  for (int i = 1; i < 64; ++i) many += " OR s*";
  std::string eight = "ab*";
  for (int i = 1; i < 8; ++i) eight += " OR ab*";
  std::string sixteen = "w0";
  // w0 to w15 are 16 terms, exactly the limit, so adding w16 is refused.
  for (int i = 1; i < 16; ++i) sixteen += std::format(" OR w{}", i);
  for (std::string_view ordinary :
       {"from:*@example.com", "note:*urgent*", "ab*", "subject:* x*y", "\"bo*\"", "a b c d"}) {
    EXPECT_TRUE(Query::parse_search(ordinary)) << ordinary;
  }
  EXPECT_TRUE(Query::parse_search(eight));
  EXPECT_TRUE(Query::parse_search(sixteen));
  EXPECT_TRUE(Query::parse_search("(a OR b) (c OR d) from:x OR to:y"));
  // Terms inside groups count towards the OR that joins them: 16 terms in one group and "a b" in
  // the other make 18. The short-term error quotes only the offending term, not the whole query.
  const struct {
    std::string text;
    std::string error;
  } refused[] = {
      {many, "\"s*\" needs at least 2 characters besides *"},
      {eight + " OR ab*", "query has more than 8 terms with *"},
      {sixteen + " OR w16", "query joins more than 16 terms with OR"},
      {"(" + sixteen + ") OR (a b)", "query joins more than 16 terms with OR"},
      {"(a OR b) " + sixteen, "query joins more than 16 terms with OR"},
      {"from:*", "\"from:*\" needs at least 2 characters besides *"},
      {"x note:*a", "\"note:*a\" needs at least 2 characters besides *"},
  };
  for (const auto& [text, error] : refused) {
    EXPECT_EQ(must_fail(Query::parse_search(text)).text(), error) << text;
    // A stored view query or rule is read as before.
    EXPECT_TRUE(Query::parse(text)) << text;
  }
}

}  // namespace
}  // namespace zarno::model
