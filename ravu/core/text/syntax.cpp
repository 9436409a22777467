#include "ravu/core/text/syntax.hpp"

#include <algorithm>
#include <exception>
#include <format>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <zlib.h>

#include "platform/src/json/value.hpp"
#include "platform/src/log.hpp"
#include "platform/src/regex.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/text/grammars.hpp"

namespace ravu::text {

namespace json = platform::json;

namespace {

using platform::regex::bytes;
using platform::regex::compile;
using platform::regex::Regex;
using platform::regex::Region;

// Deeper includes than this are a mistake in the grammar, not a real nesting.
constexpr int kIncludeDepth = 8;

// The scope of each list of words that a language entry may give, by the member's name.
constexpr std::pair<std::string_view, std::string_view> kWordScopes[] = {
    {"keywords", "keyword.control"},   {"declarations", "storage.type"},
    {"types", "support.type"},         {"constants", "constant.language"},
    {"builtins", "support.function"},  {"operators", "keyword.operator"},
    {"variables", "variable.language"}};

}  // namespace

// One rule: a pattern that gives its match a scope, or that opens a region closed by `end`, inside
// which the rules `inside` apply. An end written with \1 to \9 is made anew each time the region
// opens, from the groups of the text that opened it; `end` is then null and `end_source` holds it.
struct Rule {
  Regex pattern;
  Regex end;
  std::string end_source;
  std::string scope;
  std::vector<std::size_t> inside;

  bool opens() const { return end != nullptr || !end_source.empty(); }
};

struct EndPattern {
  Regex regex;
};

class Syntax {
 public:
  std::vector<Rule> rules;
  std::vector<std::size_t> top;
};

namespace {

// The embedded grammar files, as one gzip stream of a JSON array of their contents.
Result<std::string> inflated(std::string_view packed) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return fail("the grammars do not unpack");
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  int status = Z_OK;
  while (status == Z_OK) {
    char chunk[1 << 16];
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return fail(std::format("the grammars do not unpack ({})", status));
  return out;
}

bool has_group_reference(std::string_view pattern) {
  for (std::size_t at = 0; at + 1 < pattern.size(); ++at) {
    if (pattern[at] != '\\') continue;
    if (pattern[at + 1] >= '1' && pattern[at + 1] <= '9') return true;
    ++at;  // An escaped character, perhaps a backslash.
  }
  return false;
}

// The text as a pattern that matches it literally.
std::string literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}-#/ ").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// A pattern for any of the blank-separated words, each standing alone: not next to a character of
// the word class. Longer words are tried first, so that "else if" wins over "else".
std::string words_pattern(std::string_view words, std::string_view word_class, bool ignore_case) {
  std::vector<std::string> listed;
  for (std::size_t at = 0; at < words.size();) {
    auto start = words.find_first_not_of(" \t\n", at);
    if (start == std::string_view::npos) break;
    auto end = std::min(words.find_first_of(" \t\n", start), words.size());
    listed.push_back(literal(words.substr(start, end - start)));
    at = end;
  }
  std::ranges::stable_sort(listed,
                           [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::string alternatives;
  for (const auto& word : listed) {
    if (!alternatives.empty()) alternatives += '|';
    alternatives += word;
  }
  return std::format("(?{}:(?<!{})(?:{})(?!{}))", ignore_case ? "i" : "", word_class, alternatives,
                     word_class);
}

struct Entry {
  Language language;
  const json::Object* described = nullptr;
  std::once_flag once;
  std::unique_ptr<Syntax> syntax;  // Null until compiled, and when it does not compile.
  std::optional<platform::Error> fault;
};

class Catalogue {
 public:
  json::Value document;
  std::map<std::string, const json::Array*, std::less<>> repository;
  std::map<std::string, const json::Object*, std::less<>> families;
  std::vector<std::unique_ptr<Entry>> entries;
  std::vector<Language> listed;
  std::unordered_map<std::string, Entry*> by_token;  // ASCII lower case; the first entry wins.

  Result<void> load() {
    document = TRY(json::parse(TRY(inflated(embedded::grammars))));
    for (const auto& file : document.as_array()) {
      const auto& piece = file.as_object();
      if (const auto* rules = piece.if_contains("repository")) {
        for (const auto& [name, list] : rules->as_object()) {
          if (!repository.emplace(name, &list.as_array()).second)
            return fail(std::format("rules named {} twice", std::string_view(name)));
        }
      }
      if (const auto* shapes = piece.if_contains("families")) {
        for (const auto& [name, family] : shapes->as_object()) {
          if (!families.emplace(name, &family.as_object()).second)
            return fail(std::format("family {} twice", std::string_view(name)));
        }
      }
      for (const auto& item : piece.at("syntaxes").as_array()) {
        auto entry = std::make_unique<Entry>();
        entry->described = &item.as_object();
        entry->language.name = std::string(entry->described->at("name").as_string());
        for (const auto& token : entry->described->at("tokens").as_array())
          entry->language.tokens.emplace_back(token.as_string());
        by_token.emplace(platform::text::ascii_lower(entry->language.name), entry.get());
        for (const auto& token : entry->language.tokens)
          by_token.emplace(platform::text::ascii_lower(token), entry.get());
        listed.push_back(entry->language);
        entries.push_back(std::move(entry));
      }
    }
    return {};
  }
};

// The index of the embedded set, read at first use. A set that does not load is a fault of the
// build; the views then show every language as plain text.
const Catalogue& catalogue() {
  static const Catalogue* const set = [] {
    auto* made = new Catalogue;
    try {
      if (auto loaded = made->load(); !loaded) {
        platform::log::error("ravu_core::text",
                             std::format("the syntax set did not load: {}", loaded.error().full()));
        delete made;
        made = new Catalogue;
      }
    } catch (const std::exception& error) {
      platform::log::error("ravu_core::text",
                           std::format("the syntax set did not load: {}", error.what()));
      delete made;
      made = new Catalogue;
    }
    return made;
  }();
  return *set;
}

// Compiles one language's rules: its own, or its family's with the entry's parts put where the
// family asks for them ({"include": "$comments"} and the like). The family's own members stand in
// for parts the entry lacks.
class Compiler {
 public:
  Compiler(const Catalogue& catalogue, const json::Object& entry,
           std::vector<const json::Object*> families)
      : catalogue_(catalogue), entry_(entry), families_(std::move(families)) {
    if (const auto* word = part("word")) word_class_ = std::string(word->as_string());
    if (const auto* ignore = part("ignore_case")) ignore_case_ = ignore->as_bool();
  }

  Result<std::vector<std::size_t>> rules(Syntax& syntax, const json::Array& patterns, int depth,
                                         std::optional<std::size_t> region) {
    if (depth > kIncludeDepth) return fail("includes nest too deeply");
    std::vector<std::size_t> out;
    for (const auto& item : patterns) {
      if (item.is_string()) {
        auto included = TRY(include(syntax, item.as_string(), depth, region));
        out.insert(out.end(), included.begin(), included.end());
        continue;
      }
      const auto& rule = item.as_object();
      if (const auto* name = rule.if_contains("include")) {
        auto included = TRY(include(syntax, name->as_string(), depth, region));
        out.insert(out.end(), included.begin(), included.end());
        continue;
      }
      // The rule takes its place before its inner rules, which may name it as "$self".
      auto index = syntax.rules.size();
      syntax.rules.emplace_back();
      Rule made;
      made.scope = std::string(rule.at("scope").as_string());
      if (const auto* match = rule.if_contains("match")) {
        made.pattern = TRY(compile(match->as_string()));
      } else {
        made.pattern = TRY(compile(rule.at("begin").as_string()));
        std::string_view end = rule.at("end").as_string();
        if (has_group_reference(end))
          made.end_source = std::string(end);
        else
          made.end = TRY(compile(end));
      }
      if (const auto* nested = rule.if_contains("patterns"))
        made.inside = TRY(rules(syntax, nested->as_array(), depth + 1, index));
      syntax.rules[index] = std::move(made);
      out.push_back(index);
    }
    return out;
  }

 private:
  // The entry's member of that name, else its family's, else that family's model's...
  const json::Value* part(std::string_view name) const {
    if (const auto* own = entry_.if_contains(name)) return own;
    for (const auto* family : families_) {
      if (const auto* given = family->if_contains(name)) return given;
    }
    return nullptr;
  }

  // The entry, then its families.
  std::vector<const json::Object*> holders() const {
    std::vector<const json::Object*> out{&entry_};
    out.insert(out.end(), families_.begin(), families_.end());
    return out;
  }

  Result<std::vector<std::size_t>> include(Syntax& syntax, std::string_view name, int depth,
                                           std::optional<std::size_t> region) {
    if (name == "$self") {
      if (!region) return fail("$self outside a region");
      return std::vector<std::size_t>{*region};
    }
    if (name.starts_with('$')) {
      auto member = name.substr(1);
      // A family's own rules are its "patterns": only the entry's stand in for "$patterns".
      const auto* given = member == "patterns" ? entry_.if_contains(member) : part(member);
      if (given == nullptr) return std::vector<std::size_t>{};
      if (given->is_string()) {
        // A family's words belong to all its languages: a language adds its own to them.
        std::string words;
        for (const auto* holder : holders()) {
          if (const auto* listed = holder->if_contains(member); listed && listed->is_string())
            words += std::format("{} ", std::string_view(listed->as_string()));
        }
        const auto* scope = std::ranges::find_if(
            kWordScopes, [&](const auto& listed) { return listed.first == member; });
        if (scope == std::end(kWordScopes)) return fail(std::format("{} is not a word list", name));
        auto index = syntax.rules.size();
        syntax.rules.push_back(
            {.pattern = TRY(compile(words_pattern(words, word_class_, ignore_case_))),
             .scope = std::string(scope->second)});
        return std::vector<std::size_t>{index};
      }
      return context(rules(syntax, given->as_array(), depth + 1, region), name);
    }
    auto listed = catalogue_.repository.find(name);
    if (listed == catalogue_.repository.end()) return fail(std::format("no rules named {}", name));
    return rules(syntax, *listed->second, depth + 1, region);
  }

  const Catalogue& catalogue_;
  const json::Object& entry_;
  std::vector<const json::Object*> families_;  // The entry's family first, then its models.
  std::string word_class_ = "\\w";
  bool ignore_case_ = false;
};

// A family may be "like" another: it then has the other's rules, and its own members stand before
// the other's.
Result<std::unique_ptr<Syntax>> compiled(const Catalogue& set, const json::Object& entry) {
  std::vector<const json::Object*> families;
  // Without a family, the entry's own rules are the grammar; with one, the nearest family's.
  const json::Value* patterns = entry.contains("family") ? nullptr : entry.if_contains("patterns");
  for (const auto* name = entry.if_contains("family"); name != nullptr;) {
    auto found = set.families.find(std::string_view(name->as_string()));
    if (found == set.families.end())
      return fail(std::format("no family {}", std::string_view(name->as_string())));
    if (families.size() > kIncludeDepth) return fail("families nest too deeply");
    families.push_back(found->second);
    if (patterns == nullptr) patterns = found->second->if_contains("patterns");
    name = found->second->if_contains("like");
  }
  if (patterns == nullptr) return fail("no patterns");
  Compiler compiler(set, entry, std::move(families));
  auto syntax = std::make_unique<Syntax>();
  syntax->top = TRY(compiler.rules(*syntax, patterns->as_array(), 0, std::nullopt));
  return syntax;
}

// The entry's rules, compiled on its first use by whichever thread comes first.
const Syntax* syntax_of(Entry& entry) {
  std::call_once(entry.once, [&] {
    Result<std::unique_ptr<Syntax>> made = fail("no rules");
    try {
      made = compiled(catalogue(), *entry.described);
    } catch (const std::exception& error) {
      made = fail(error.what());
    }
    if (made) {
      entry.syntax = std::move(*made);
      return;
    }
    entry.fault = made.error().context(std::format("syntax {}", entry.language.name));
    platform::log::error("ravu_core::text", entry.fault->full());
  });
  return entry.syntax.get();
}

const Syntax& plain_text() {
  static const Syntax plain;
  return plain;
}

Entry* find(std::string_view language) {
  auto wanted = platform::text::ascii_lower(platform::text::trim(language));
  if (wanted.empty()) return nullptr;
  const auto& index = catalogue().by_token;
  auto found = index.find(wanted);
  return found == index.end() ? nullptr : found->second;
}

struct Found {
  int start;
  int end;
};

// The first match of the regex in the line at or after `from`.
Result<std::optional<Found>> search(OnigRegex regex, std::string_view line, std::size_t from,
                                    OnigRegion* region) {
  const auto* start = bytes(line);
  const auto* end = start + line.size();
  int at = onig_search(regex, start, end, start + from, end, region, ONIG_OPTION_NONE);
  if (at == ONIG_MISMATCH) return std::nullopt;
  if (at < 0) return fail(platform::regex::message(at));
  return Found{at, region->end[0]};
}

// The end pattern of a region that opens at `start`: its \1 to \9 stand for the text of the
// groups of the opening match, taken literally.
Result<std::shared_ptr<const EndPattern>> end_for(const Rule& rule, std::string_view line,
                                                  std::size_t start) {
  Region region(onig_region_new());
  const auto* text = bytes(line);
  int length = onig_match(rule.pattern.get(), text, text + line.size(), text + start, region.get(),
                          ONIG_OPTION_NONE);
  if (length < 0) return fail(platform::regex::message(length));
  std::string pattern;
  std::string_view source = rule.end_source;
  for (std::size_t at = 0; at < source.size(); ++at) {
    if (source[at] == '\\' && at + 1 < source.size()) {
      char next = source[at + 1];
      if (next >= '1' && next <= '9') {
        int group = next - '0';
        if (group < region->num_regs && region->beg[group] >= 0)
          pattern += literal(
              line.substr(static_cast<std::size_t>(region->beg[group]),
                          static_cast<std::size_t>(region->end[group] - region->beg[group])));
      } else {
        pattern += source.substr(at, 2);
      }
      ++at;
      continue;
    }
    pattern += source[at];
  }
  auto made = std::make_shared<EndPattern>();
  made->regex = TRY(compile(pattern));
  return made;
}

// The searches of one line, kept per pattern: the first match at or after a position is also the
// first at or after any later position up to its start (the grammars do not anchor to where a
// search begins), and a pattern that matched nowhere after a position matches nowhere after a
// later one. Without this, each stretch of a long line would search the rest of the line again
// with every pattern, and a long minified line would take minutes.
class LineSearches {
 public:
  LineSearches(std::string_view line, std::size_t patterns)
      : line_(line), kept_(patterns), region_(onig_region_new()) {}

  Result<std::optional<Found>> first(std::size_t pattern, OnigRegex regex, std::size_t from) {
    auto& kept = kept_[pattern];
    if (kept.searched && kept.from <= from &&
        (!kept.found || static_cast<std::size_t>(kept.found->start) >= from))
      return kept.found;
    kept.found = TRY(search(regex, line_, from, region_.get()));
    kept.from = from;
    kept.searched = true;
    return kept.found;
  }

  // The pattern of this slot changed: what was kept for it no longer holds.
  void forget(std::size_t pattern) { kept_[pattern] = {}; }

 private:
  struct Kept {
    bool searched = false;
    std::size_t from = 0;
    std::optional<Found> found;
  };
  std::string_view line_;
  std::vector<Kept> kept_;
  Region region_;
};

}  // namespace

const std::vector<Language>& languages() { return catalogue().listed; }

std::optional<std::string_view> language_named(std::string_view token) {
  const auto* entry = find(token);
  if (entry == nullptr) return std::nullopt;
  return entry->language.name;
}

Result<void> prepare(std::string_view name) {
  auto* entry = find(name);
  if (entry == nullptr) return fail(std::format("no language {}", name));
  if (syntax_of(*entry) == nullptr) return fail(*entry->fault);
  return {};
}

Highlighter::Highlighter(std::string_view language) : syntax_(&plain_text()) {
  if (auto* entry = find(language)) {
    if (const auto* syntax = syntax_of(*entry)) syntax_ = syntax;
  }
}

Highlighter::~Highlighter() = default;

Result<std::vector<Token>> Highlighter::line(std::string_view line) {
  const auto& rules = syntax_->rules;
  std::vector<Token> tokens;
  std::vector<std::string_view> scopes;
  scopes.reserve(open_.size() + 1);
  for (const auto& open : open_) scopes.push_back(rules[open.rule].scope);
  auto emit = [&](std::size_t length, std::optional<std::string_view> extra = {}) {
    if (length == 0) return;
    Token token{.length = length, .scopes = scopes};
    if (extra) token.scopes.push_back(*extra);
    tokens.push_back(std::move(token));
  };
  // Every rule's pattern, then every rule's end pattern, then the ends made for the open regions,
  // one slot for each depth.
  const std::size_t made_ends = 2 * rules.size();
  LineSearches searches(line, made_ends + kDeepest);
  std::size_t at = 0;
  while (at < line.size()) {
    const auto& context = open_.empty() ? syntax_->top : rules[open_.back().rule].inside;
    std::optional<Found> best;
    const Rule* chosen = nullptr;  // Null with a `best` match: the open region ends.
    if (!open_.empty()) {
      const auto& open = open_.back();
      best = open.end
                 ? TRY(searches.first(made_ends + open_.size() - 1, open.end->regex.get(), at))
                 : TRY(searches.first(rules.size() + open.rule, rules[open.rule].end.get(), at));
    }
    for (auto index : context) {
      const auto& rule = rules[index];
      auto found = TRY(searches.first(index, rule.pattern.get(), at));
      if (found && (!best || found->start < best->start)) {
        best = found;
        chosen = &rule;
      }
    }
    if (!best) break;
    auto start = static_cast<std::size_t>(best->start);
    auto end = static_cast<std::size_t>(best->end);
    emit(start - at);
    if (chosen == nullptr) {
      emit(end - start);
      if (--open_.back().depth == 0) {
        open_.pop_back();
        scopes.pop_back();
      }
    } else if (end == start) {
      // An empty match or region start makes no progress: the next character is plain text.
      if (start >= line.size()) break;
      end = start + platform::utf8::decode(line.substr(start)).length;
      emit(end - start);
    } else if (!chosen->opens()) {
      emit(end - start, chosen->scope);
    } else {
      auto index = static_cast<std::size_t>(chosen - rules.data());
      emit(end - start, chosen->scope);
      if (!open_.empty() && open_.back().rule == index && !open_.back().end) {
        ++open_.back().depth;
      } else if (open_.size() < kDeepest) {
        Open open{.rule = index};
        if (!chosen->end) {
          open.end = TRY(end_for(*chosen, line, start));
          searches.forget(made_ends + open_.size());
        }
        open_.push_back(std::move(open));
        scopes.push_back(chosen->scope);
      }
    }
    at = end;
  }
  emit(line.size() - at);
  return tokens;
}

}  // namespace ravu::text
