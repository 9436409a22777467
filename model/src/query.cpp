/*
 * Turns the text of a query into a tree of conditions, and that tree into one SQL expression over
 * the `messages` row `m`. The text is checked, cut into tokens and read by a recursive parser,
 * which hands single words to a reader that picks the kind of term from the word's key. Writing
 * walks the tree and appends to a pair of SQL text and parameter list; user text goes into the
 * list and leaves a `?` in the SQL. Placeholders are bound by position, so both must grow in the
 * same order. The escaping and note helpers at the end serve the reader as well as the writer.
 */
#include "model/src/query.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <utility>

#include "model/src/workflow.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::model {

// Defaulted here rather than in the header, because comparing the children needs `Condition` to be
// complete, and it is still incomplete where `And` and `Or` are declared.
bool And::operator==(const And&) const = default;
bool Or::operator==(const Or&) const = default;

namespace {

struct Token {
  enum class Kind { word, open, close, or_ };
  Kind kind;
  // Filled for words only, with the double quotes still in it; the other kinds leave it empty.
  std::string text;
};

// The form in which an error names a token.
std::string debug_form(const Token& token) {
  switch (token.kind) {
    case Token::Kind::word: return std::format("Word({})", quoted(token.text));
    case Token::Kind::open: return "Open";
    case Token::Kind::close: return "Close";
    case Token::Kind::or_: return "Or";
  }
  return "";
}

// Splits at white space and parentheses outside double quotes. A quote in the middle of a word
// does not end it, so `subject:"a b" OR (x)` gives the word `subject:"a b"`, Or, Open, the word
// `x` and Close.
Result<std::vector<Token>> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::string word;
  bool quoting = false;
  const auto end_word = [&] {
    if (word.empty()) return;
    // The quotes are part of the word here, so `"OR"` in quotes stays a search word, as does a
    // lower-case `or`.
    const auto kind = word == "OR" ? Token::Kind::or_ : Token::Kind::word;
    tokens.push_back({kind, kind == Token::Kind::word ? std::move(word) : std::string()});
    // Needed in both cases: a moved-from string has no specified content, and an `OR` was not
    // moved at all.
    word.clear();
  };
  while (!text.empty()) {
    const platform::utf8::Decoded c = platform::utf8::decode(text);
    const std::string_view bytes = text.substr(0, c.length);
    text.remove_prefix(c.length);
    if (c.scalar == U'"') {
      quoting = !quoting;
      word += bytes;
    } else if (!quoting && (c.scalar == U'(' || c.scalar == U')')) {
      end_word();
      tokens.push_back({c.scalar == U'(' ? Token::Kind::open : Token::Kind::close, {}});
    } else if (!quoting && platform::text::is_white_space(c.scalar)) {
      end_word();
    } else {
      word += bytes;
    }
  }
  // Quotes toggle one flag, so an odd number of them ends here, whichever of them lacks its
  // partner.
  if (quoting) return fail("unterminated quoted phrase");
  end_word();
  return tokens;
}

// A value without the double quotes around it, when it has both.
std::string_view unquote(std::string_view value) {
  // The size test keeps a lone `"` from counting as both its opening and its closing quote. `""`
  // becomes empty, which the callers that need a value refuse.
  if (value.size() > 1 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool is_ascii_me(std::string_view value) {
  return value.size() == 2 && (value[0] == 'm' || value[0] == 'M') &&
         (value[1] == 'e' || value[1] == 'E');
}

// The substring keys, with the column each compares.
struct LikeKey {
  std::string_view key;
  LikeColumn column;
};
constexpr std::array<LikeKey, 4> kLikeKeys{{{"subject:", LikeColumn::subject},
                                            {"body:", LikeColumn::body_text},
                                            {"to:", LikeColumn::to_addrs},
                                            {"cc:", LikeColumn::cc_addrs}}};

// Tries the keys in a fixed order and falls back to free text, so a word with an unknown key, such
// as `foo:bar`, is searched as it stands. The keys must come before the test for normalised tags,
// which also accepts words that begin with `to:` or `cc:`.
Result<Term> read_word(std::string_view word, bool rule) {
  const auto value_after = [&](std::string_view key) -> std::optional<std::string_view> {
    if (!word.starts_with(key)) return std::nullopt;
    return word.substr(key.size());
  };

  // Without `rule` the word falls through to the end and becomes free text.
  if (rule) {
    if (auto view = value_after("view:")) {
      if (!valid_name(*view)) return fail("invalid view " + quoted(*view));
      return Term{Term::View{std::string(*view)}};
    }
  }
  // Must precede the general hyphen case, which would make of it an absent tag with an empty name.
  if (word == "-") return Term{Term::Text{std::string(word)}};
  {
    // Also ahead of the general hyphen case, where `-note:x` would be read as the absence of a tag
    // called `note:x`.
    const bool negated = word.starts_with("-note:");
    if (auto note = value_after(negated ? "-note:" : "note:")) {
      const std::string_view value = unquote(*note);
      if (value.empty()) return fail("note substring must not be empty");
      const bool wildcard = value.contains('*');
      return Term{Term::Note{like_pattern(value, wildcard), wildcard, negated}};
    }
  }
  // A hyphen negates tags and notes, not the other keys: `-from:bob` means that the tag `from:bob`
  // is absent. `-x` and `-tag:x` give the same term.
  if (word.starts_with('-')) {
    std::string_view tag = word.substr(1);
    if (tag.starts_with("tag:")) {
      tag.remove_prefix(4);
      if (tag.empty()) return fail("tag must not be empty");
    }
    return Term{Term::Tag{std::string(tag), false}};
  }
  if (auto tag = value_after("tag:")) {
    if (tag->empty()) return fail("tag must not be empty");
    return Term{Term::Tag{std::string(*tag), true}};
  }
  if (auto verdict = value_after("verdict:")) {
    const auto found = json::from_wire<Verdict>(*verdict);
    if (!found) {
      return fail("invalid verdict " + quoted(*verdict) + "; valid verdicts: in, out, pending");
    }
    return Term{Term::Verdict{*found}};
  }
  if (auto state = value_after("state:")) {
    if (!valid_name(*state)) return fail("invalid state " + quoted(*state));
    return Term{Term::State{std::string(*state)}};
  }
  if (auto route = value_after("route:")) {
    if (route->empty()) return fail("route view must not be empty");
    return Term{Term::Route{std::string(*route)}};
  }
  if (auto domain = value_after("domain:")) {
    if (domain->empty()) return fail("domain must not be empty");
    // An asterisk in a domain is an ordinary character, and quotes around the value are not
    // removed.
    return Term{Term::Domain{like_pattern(*domain, false)}};
  }
  if (auto from = value_after("from:")) {
    const std::string_view value = unquote(*from);
    if (value.empty()) return fail("from substring must not be empty");
    const bool wildcard = value.contains('*');
    // An asterisk anchors the pattern: `from:bob*` becomes `bob%` and matches addresses that begin
    // with bob, while `from:bob` finds bob anywhere in the address.
    return Term{Term::Like{like_pattern(value, wildcard), LikeColumn::from_addr, wildcard}};
  }
  for (const LikeKey& like : kLikeKeys) {
    auto raw = value_after(like.key);
    if (!raw) continue;
    const bool addresses =
        like.column == LikeColumn::to_addrs || like.column == LikeColumn::cc_addrs;
    // Tested before the quotes are removed, so `to:me` and `to:ME` both become the tag `to:me`,
    // while `to:"me"` looks for the letters in the column.
    if (addresses && is_ascii_me(*raw)) {
      return Term{Term::Tag{std::string(like.key) + "me", true}};
    }
    const std::string_view value = unquote(*raw);
    if (value.empty()) {
      return fail(
          std::format("{} substring must not be empty", like.key.substr(0, like.key.size() - 1)));
    }
    // These keys know no wildcard; `subject:a*` looks for a literal asterisk.
    return Term{Term::Like{like_pattern(value, false), like.column, false}};
  }
  if (is_normalized_tag(word)) return Term{Term::Tag{std::string(word), true}};
  return Term{Term::Text{std::string(word)}};
}

// Reads the grammar over the tokens of one text: an alternation of conjunctions of terms and
// parenthesised groups.
class Parser {
 public:
  Parser(std::vector<Token> tokens, bool rule, bool search)
      : tokens_(std::move(tokens)), rule_(rule), search_(search) {}

  bool at_end() const { return pos_ == tokens_.size(); }
  // Valid only while `at_end()` is false.
  const Token& next() const { return tokens_[pos_]; }

  // OR binds more loosely than juxtaposition: `a b OR c` gives an `Or` of the `And` of a and b,
  // and c. A single branch is returned bare, so an `Or` node has at least two children.
  Result<Condition> alternation() {
    std::vector<Condition> branches;
    branches.push_back(TRY(conjunction()));
    while (!at_end() && next().kind == Token::Kind::or_) {
      ++pos_;
      branches.push_back(TRY(conjunction()));
    }
    if (branches.size() == 1) return std::move(branches.front());
    // The sum runs over the whole text, with inner groups added first: two groups of nine branches
    // make 18 and are refused, though neither exceeds 16 alone.
    if (search_ && (or_branches_ += branches.size()) > Query::kMaxOrBranches) {
      return fail(std::format("query joins more than {} terms with OR", Query::kMaxOrBranches));
    }
    return Condition{Or{std::move(branches)}};
  }

  // Reads terms and groups up to an `OR`, a closing parenthesis or the end, and leaves that token
  // for the caller. A lone element is returned bare, so an `And` has at least two children.
  Result<Condition> conjunction() {
    std::vector<Condition> elements;
    while (!at_end()) {
      const Token& token = next();
      if (token.kind == Token::Kind::open) {
        ++pos_;
        // Checked before the recursive call, which bounds the recursion. An error returned from
        // inside leaves the depth raised, which does no harm because it ends the whole parse.
        if (++depth_ > Query::kMaxDepth) {
          return fail(std::format("query nests groups more than {} deep", Query::kMaxDepth));
        }
        Condition group = TRY(alternation());
        --depth_;
        if (at_end() || next().kind != Token::Kind::close) {
          return fail("missing closing parenthesis");
        }
        ++pos_;
        elements.push_back(std::move(group));
      } else if (token.kind == Token::Kind::word) {
        if (++terms_ > Query::kMaxTerms) {
          return fail(std::format("query has more than {} terms", Query::kMaxTerms));
        }
        Term term = TRY(read_word(token.text, rule_));
        if (search_) TRY(count_wildcard(token.text, term));
        elements.push_back(Condition{std::move(term)});
        ++pos_;
      } else {
        break;
      }
    }
    // Reached by `()`, by a leading or trailing `OR` and by two in a row.
    if (elements.empty()) return fail("expected query term");
    if (elements.size() == 1) return std::move(elements.front());
    return Condition{And{std::move(elements)}};
  }

 private:
  // Counts a term whose `*` widens what it matches, and refuses it when it is too short or one
  // too many.
  Result<void> count_wildcard(std::string_view word, const Term& term) {
    const auto* text = std::get_if<Term::Text>(&term.value);
    const auto* like = std::get_if<Term::Like>(&term.value);
    const auto* note = std::get_if<Term::Note>(&term.value);
    // A free word counts for an asterisk anywhere in it, quoted or not; the other terms count when
    // the reader took the asterisk as a wildcard, so `subject:a*` does not.
    const bool wildcard = (text != nullptr && word.contains('*')) ||
                          (like != nullptr && like->anchored) ||
                          (note != nullptr && note->wildcard);
    if (!wildcard) return {};
    if (++wildcards_ > Query::kMaxWildcardTerms) {
      return fail(std::format("query has more than {} terms with *", Query::kMaxWildcardTerms));
    }
    // The characters the term must match, apart from its key, quotes and asterisks.
    const std::size_t colon = text != nullptr ? std::string_view::npos : word.find(':');
    // A free word is measured whole, since a colon in it ends no key. `from:a*` leaves `a*`, one
    // character besides the asterisk, and is refused with a minimum of two.
    const std::string_view value = colon == std::string_view::npos ? word : word.substr(colon + 1);
    std::size_t chars = 0;
    for (std::string_view rest = value; !rest.empty();) {
      const platform::utf8::Decoded c = platform::utf8::decode(rest);
      // Counts code points, not bytes, so an accented letter in one code point counts once.
      if (c.scalar != U'*' && c.scalar != U'"') ++chars;
      rest.remove_prefix(c.length);
    }
    if (chars < Query::kMinWildcardChars) {
      return fail(std::format("{} needs at least {} characters besides *", quoted(word),
                              Query::kMinWildcardChars));
    }
    return {};
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  bool rule_;
  bool search_;
  // The groups open at the moment; it falls again when a group ends. The three counters after it
  // only grow, as their limits hold for the whole text.
  std::size_t depth_ = 0;
  std::size_t terms_ = 0;
  std::size_t wildcards_ = 0;
  std::size_t or_branches_ = 0;
};

std::string_view column_sql(LikeColumn column) {
  switch (column) {
    case LikeColumn::subject: return "m.subject";
    case LikeColumn::body_text: return "m.body_text";
    case LikeColumn::to_addrs: return "m.to_addrs";
    case LikeColumn::cc_addrs: return "m.cc_addrs";
    case LikeColumn::from_addr: return "m.from_addr";
  }
  return "";
}

bool is_hyphen(const Condition& condition) {
  const auto* term = std::get_if<Term>(&condition.value);
  if (term == nullptr) return false;
  const auto* text = std::get_if<Term::Text>(&term->value);
  return text != nullptr && text->text == "-";
}

// Writes a term. A LIKE over a NULL column is NULL, which "NOT (...)" would keep NULL; such terms
// are wrapped so that a missing value is no match.
struct TermWriter {
  // Each `?` written here needs its parameter pushed in the same order, or later terms are bound
  // to the wrong values.
  std::string& sql;
  std::vector<std::string>& params;

  void operator()(const Term::Tag& tag) {
    if (!tag.present) sql += "NOT ";
    sql += "EXISTS (SELECT 1 FROM tags t WHERE t.message_id = m.message_id AND t.tag = ?)";
    params.push_back(tag.tag);
  }
  void operator()(const Term::Verdict& verdict) {
    // A sender is pending when the screener has no row for it, so this case binds no parameter.
    if (verdict.verdict == Verdict::pending) {
      sql += "NOT EXISTS (SELECT 1 FROM screener s WHERE s.sender = m.from_addr)";
      return;
    }
    sql += "EXISTS (SELECT 1 FROM screener s WHERE s.sender = m.from_addr AND s.verdict = ?)";
    params.emplace_back(verdict_name(verdict.verdict));
  }
  void operator()(const Term::State& state) {
    sql += "EXISTS (SELECT 1 FROM thread_state s WHERE s.thread = m.thread AND s.state = ?)";
    params.push_back(state.state);
  }
  void operator()(const Term::Route& route) {
    sql += "EXISTS (SELECT 1 FROM route r WHERE r.sender = m.from_addr AND r.view = ?)";
    params.push_back(route.view);
  }
  void operator()(const Term::View& view) {
    sql += "EXISTS (SELECT 1 FROM view_members v WHERE v.message_id = m.message_id AND v.view = ?)";
    params.push_back(view.view);
  }
  void operator()(const Term::Like& like) {
    sql += std::format("COALESCE({} LIKE {} ESCAPE '\\', 0)", column_sql(like.column),
                       like.anchored ? "?" : "'%' || ? || '%'");
    params.push_back(like.pattern);
  }
  void operator()(const Term::Note& note) {
    if (note.negated) sql += "NOT (";
    // An EXISTS is 0 or 1 and never NULL, so the negation around it needs no COALESCE.
    write_note_sql(sql, params, note.pattern, note.wildcard);
    if (note.negated) sql += ")";
  }
  void operator()(const Term::Domain& domain) {
    // The character before the domain is part of the pattern, so `shop.test` matches addresses
    // ending in `@shop.test` or `.shop.test`, but not in `@myshop.test`. The pattern is bound once
    // for each half.
    sql +=
        "COALESCE(m.from_addr LIKE '%@' || ? ESCAPE '\\' OR m.from_addr LIKE '%.' || ? ESCAPE "
        "'\\', 0)";
    params.push_back(domain.pattern);
    params.push_back(domain.pattern);
  }
  void operator()(const Term::Text& text) {
    const std::string phrase = fts_query(text.text);
    sql +=
        "(m.id IN (SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?)"
        " OR m.message_id IN (SELECT a.message_id FROM "
        "attachments_fts f CROSS JOIN attachments a ON a.rowid = f.rowid"
        " WHERE attachments_fts MATCH ?)";
    params.push_back(phrase);
    params.push_back(phrase);
    // The note's parameters are pushed before its SQL is appended. The order still holds, because
    // the two phrases are already in the list and nothing is pushed in between.
    if (auto note = text_note_sql(text.text, params)) sql += " OR " + *note;
    sql += ")";
  }
};

// The parentheses keep an OR inside an AND from regrouping. With `skip_hyphens` at least one child
// must be something else, or the result is an empty pair that SQL rejects.
void write_list(const std::vector<Condition>& children, std::string_view joint, bool skip_hyphens,
                std::string& sql, std::vector<std::string>& params) {
  sql += "(";
  bool first = true;
  for (const Condition& child : children) {
    if (skip_hyphens && is_hyphen(child)) continue;
    if (!first) sql += joint;
    first = false;
    child.write_sql(sql, params);
  }
  sql += ")";
}

}  // namespace

void Condition::write_sql(std::string& sql, std::vector<std::string>& params) const {
  std::visit(
      [&]<class Node>(const Node& node) {
        if constexpr (std::is_same_v<Node, All>) {
          sql += "1";
        } else if constexpr (std::is_same_v<Node, Term>) {
          std::visit(TermWriter{sql, params}, node.value);
        } else if constexpr (std::is_same_v<Node, And>) {
          // A stray hyphen between words means nothing, unless there is nothing else.
          const bool skip = !std::ranges::all_of(node.children, is_hyphen);
          // `a - b` is written as `(a AND b)`, while `- -` keeps both hyphens as search words.
          write_list(node.children, " AND ", skip, sql, params);
        } else {
          // Hyphens stay here, since dropping one would remove a whole alternative.
          write_list(node.children, " OR ", false, sql, params);
        }
      },
      value);
}

Result<Query> Query::parse(std::string_view text) { return parse_with(text, false); }

Result<Query> Query::parse_rule(std::string_view text) { return parse_with(text, true); }

Result<Query> Query::parse_search(std::string_view text) { return parse_with(text, false, true); }

Result<Query> Query::parse_with(std::string_view text, bool rule, bool search) {
  if (text.size() > kMaxBytes) return fail(std::format("query is longer than {} bytes", kMaxBytes));
  if (text.contains('\0')) return fail("query contains a NUL character");
  // The tokenizer and the counting of wildcard characters decode the text without checking it
  // again, so malformed bytes must stop here.
  if (!platform::utf8::valid(text)) return fail("query is not valid UTF-8");

  std::vector<Token> tokens = TRY(tokenize(text));
  if (tokens.empty()) return Query{Condition{All{}}};
  Parser parser(std::move(tokens), rule, search);
  Condition root = TRY(parser.alternation());
  // The grammar consumes everything else, so what is left begins with a closing parenthesis that
  // has no partner, as in `a)`.
  if (!parser.at_end()) return fail("unexpected token " + debug_form(parser.next()));
  return Query{std::move(root)};
}

SqlQuery Query::sql() const {
  SqlQuery out;
  root.write_sql(out.sql, out.params);
  return out;
}

// A prefix needs something after it: `has:x` is such a tag, `has:` alone is not.
bool is_normalized_tag(std::string_view word) {
  constexpr std::array<std::string_view, 10> kNames{"fwd",       "list",     "auto",   "bulk",
                                                    "unsub",     "reply",    "signed", "noreply",
                                                    "bulk-only", "encrypted"};
  constexpr std::array<std::string_view, 9> kPrefixes{
      "account:", "folder:", "dir:", "role:", "has:", "to:", "cc:", "list:", "thread:"};
  return std::ranges::contains(kNames, word) ||
         std::ranges::any_of(kPrefixes, [&](std::string_view prefix) {
           return word.size() > prefix.size() && word.starts_with(prefix);
         });
}

// With `wildcard`, `5%_a*` becomes `5\%\_a%`. Going byte by byte is sound for UTF-8, whose
// multi-byte characters contain no ASCII bytes. The result needs `ESCAPE '\'` in the statement
// that uses it.
std::string like_pattern(std::string_view text, bool wildcard) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') {
      out += '\\';
      out += c;
    } else if (c == '*' && wildcard) {
      out += '%';
    } else {
      out += c;
    }
  }
  return out;
}

// Inside the quotes the full-text syntax sees no operators, so a word such as `NOT` is searched
// literally. `a"b` becomes `"a""b"`.
std::string fts_query(std::string_view text) {
  std::string out = "\"";
  for (char c : unquote(text)) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

// `"late invoice"` gives two clauses joined by AND, so a note may hold the parts in any order and
// apart, unlike the full-text phrase. When there is no part, `params` is left as it was.
std::optional<std::string> text_note_sql(std::string_view text, std::vector<std::string>& params) {
  std::string sql;
  std::string_view rest = unquote(text);
  std::size_t word_start = 0;
  bool any = false;
  const auto end_word = [&](std::size_t end) {
    // Skips the empty parts that leading, trailing or repeated white space would give; an empty
    // pattern would match any note.
    if (end > word_start) {
      sql += any ? " AND " : "(";
      any = true;
      write_note_sql(sql, params, like_pattern(rest.substr(word_start, end - word_start), false),
                     false);
    }
  };
  for (std::size_t at = 0; at < rest.size();) {
    const platform::utf8::Decoded c = platform::utf8::decode(rest.substr(at));
    if (platform::text::is_white_space(c.scalar)) {
      end_word(at);
      word_start = at + c.length;
    }
    at += c.length;
  }
  // The last part has no white space after it to end it.
  end_word(rest.size());
  if (!any) return std::nullopt;
  return sql + ")";
}

// The clause refers to the outer row `m`, which the surrounding statement must provide. A message
// with a NULL `thread` equals no note's thread, so the clause is 0 for it, and a negated note term
// matches it.
void write_note_sql(std::string& sql, std::vector<std::string>& params, std::string_view pattern,
                    bool wildcard) {
  sql += "EXISTS (SELECT 1 FROM note n WHERE n.thread = m.thread AND n.text LIKE ";
  sql += wildcard ? "?" : "'%' || ? || '%'";
  sql += " ESCAPE '\\')";
  params.emplace_back(pattern);
}

}  // namespace zarno::model
