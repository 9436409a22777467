#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/src/sql_query.hpp"
#include "model/src/workflow_enums.hpp"
#include "platform/src/error.hpp"

namespace zarno::model {

// The columns that a substring term can compare, each written as its expression over `m`.
enum class LikeColumn { subject, body_text, to_addrs, cc_addrs, from_addr };

// One leaf condition of a query. Each variant owns its texts; patterns are already escaped for
// LIKE with the backslash as escape character.
struct Term {
  // The message carries (present) or does not carry the tag.
  struct Tag {
    std::string tag;
    bool present;
    bool operator==(const Tag&) const = default;
  };
  // The screener's verdict on the sender.
  struct Verdict {
    model::Verdict verdict;
    bool operator==(const Verdict&) const = default;
  };
  // The conversation is in the named state.
  struct State {
    std::string state;
    bool operator==(const State&) const = default;
  };
  // The sender is routed to the named view.
  struct Route {
    std::string view;
    bool operator==(const Route&) const = default;
  };
  // The message is a member of the named materialised view; only rule conditions have it.
  struct View {
    std::string view;
    bool operator==(const View&) const = default;
  };
  // The column contains the pattern, or matches it whole when anchored.
  struct Like {
    std::string pattern;
    LikeColumn column;
    bool anchored;
    bool operator==(const Like&) const = default;
  };
  // The conversation's note contains the pattern, or matches it whole when the user gave a `*`.
  struct Note {
    std::string pattern;
    bool wildcard;
    bool negated;
    bool operator==(const Note&) const = default;
  };
  // The sender's address ends with the domain, after an at sign or a dot.
  struct Domain {
    std::string pattern;
    bool operator==(const Domain&) const = default;
  };
  // A free-text word or quoted phrase, searched in the full-text indexes and in the note.
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };

  std::variant<Tag, Verdict, State, Route, View, Like, Note, Domain, Text> value;

  bool operator==(const Term&) const = default;
};

struct Condition;

// Matches every message.
struct All {
  bool operator==(const All&) const = default;
};
// Two or more conditions that must all hold, in the order of the text.
struct And {
  std::vector<Condition> children;
  bool operator==(const And&) const;
};
// Two or more conditions of which one must hold, in the order of the text.
struct Or {
  std::vector<Condition> children;
  bool operator==(const Or&) const;
};

// A node of a parsed query.
struct Condition {
  std::variant<All, Term, And, Or> value;

  bool operator==(const Condition&) const = default;

  // Appends this condition as a boolean SQL expression over the `messages` row `m` to `sql`, and
  // its parameters to `params`. A condition is never NULL: a message it does not match gives 0.
  void write_sql(std::string& sql, std::vector<std::string>& params) const;
};

// A parsed query of the view query language: the one syntax of searches, of view queries and of
// rule conditions. Parsing is a pure function of the text; any thread may call it.
struct Query {
  // Longest text, deepest nesting of parentheses, and most terms that a query may have. They keep
  // every compiled query within what SQLite evaluates.
  static constexpr std::size_t kMaxBytes = 4096;
  static constexpr std::size_t kMaxDepth = 16;
  static constexpr std::size_t kMaxTerms = 64;
  // Within what a caller's search may ask: most terms with a `*` (free words, and the wildcard
  // values of `from:` and `note:`), each a scan of every message or note, and the fewest other
  // characters such a term must have.
  static constexpr std::size_t kMaxWildcardTerms = 8;
  static constexpr std::size_t kMinWildcardChars = 2;
  // And the most branches joined by OR, counted over the whole query: a message that matches
  // none of them is tried against each, so many rare words cost a scan of the mail for each.
  static constexpr std::size_t kMaxOrBranches = 16;

  Condition root;

  bool operator==(const Query&) const = default;

  // The plain language of searches and view queries, in which `view:` is an ordinary word. An
  // empty or blank text gives `All`.
  static Result<Query> parse(std::string_view text);

  // The language of rule conditions, in which `view:` names a view.
  static Result<Query> parse_rule(std::string_view text);

  // The plain language as a caller's search or filter: also refuses more wildcard terms than
  // `kMaxWildcardTerms`, a wildcard term of fewer than `kMinWildcardChars` other characters and
  // more branches joined by OR than `kMaxOrBranches`.
  // Stored view queries and rules are read with `parse`, so none that was accepted is refused.
  static Result<Query> parse_search(std::string_view text);

  // The body of all: `rule` admits the `view:` key, `search` applies the bounds of searches.
  static Result<Query> parse_with(std::string_view text, bool rule, bool search = false);

  // The root condition as SQL over `m`, in a text and a parameter list of its own.
  SqlQuery sql() const;
};

// Whether a word names a tag that normalisation sets by itself.
bool is_normalized_tag(std::string_view word);

// The text escaped for LIKE with the backslash: backslash, percent sign and underscore get a
// backslash before them, and `*` becomes `%` when `wildcard` is set.
std::string like_pattern(std::string_view text, bool wildcard);

// The text as one full-text phrase: surrounding double quotes removed, inner ones doubled, the
// whole wrapped in double quotes.
std::string fts_query(std::string_view text);

// The note clause of a free-text word: every white-space-separated part of the (unquoted) word
// must occur in the conversation's note. Appends the parts' patterns to `params`; none when the
// word has no part.
std::optional<std::string> text_note_sql(std::string_view text, std::vector<std::string>& params);

// Appends one note clause for the pattern to `sql` and the pattern to `params`.
void write_note_sql(std::string& sql, std::vector<std::string>& params, std::string_view pattern,
                    bool wildcard);

}  // namespace zarno::model
