#include "ravu/core/text/syntax.hpp"

#include <format>
#include <memory>
#include <optional>

#include "platform/src/json/value.hpp"
#include "platform/src/log.hpp"
#include "platform/src/regex.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/text/syntaxes.json.hpp"

namespace ravu::text {

namespace json = platform::json;

namespace {

using platform::regex::bytes;
using platform::regex::compile;
using platform::regex::Regex;
using platform::regex::Region;

// Deeper includes than this are a mistake in the grammar, not a real nesting.
constexpr int kIncludeDepth = 8;

}  // namespace

// One rule: a pattern that gives its match a scope, or that opens a region closed by `end`, inside
// which the rules `inside` apply.
struct Rule {
  Regex pattern;
  Regex end;  // Null for a plain match.
  std::string scope;
  std::vector<std::size_t> inside;
};

class Syntax {
 public:
  std::string name;
  std::vector<std::string> tokens;
  std::vector<Rule> rules;
  std::vector<std::size_t> top;
};

namespace {

class Loader {
 public:
  explicit Loader(const json::Object& repository) : repository_(repository) {}

  Result<std::vector<std::size_t>> rules(Syntax& syntax, const json::Array& patterns, int depth) {
    if (depth > kIncludeDepth) return fail("includes nest too deeply");
    std::vector<std::size_t> out;
    for (const auto& item : patterns) {
      const auto& rule = item.as_object();
      if (const auto* include = rule.if_contains("include")) {
        const auto* listed = repository_.if_contains(include->as_string());
        if (listed == nullptr)
          return fail(std::format("no rules named {}", std::string_view(include->as_string())));
        auto included = TRY(rules(syntax, listed->as_array(), depth + 1));
        out.insert(out.end(), included.begin(), included.end());
        continue;
      }
      Rule made;
      made.scope = std::string(rule.at("scope").as_string());
      if (const auto* match = rule.if_contains("match")) {
        made.pattern = TRY(compile(match->as_string()));
      } else {
        made.pattern = TRY(compile(rule.at("begin").as_string()));
        made.end = TRY(compile(rule.at("end").as_string()));
      }
      std::vector<std::size_t> inside;
      if (const auto* nested = rule.if_contains("patterns"))
        inside = TRY(rules(syntax, nested->as_array(), depth + 1));
      made.inside = std::move(inside);
      out.push_back(syntax.rules.size());
      syntax.rules.push_back(std::move(made));
    }
    return out;
  }

 private:
  const json::Object& repository_;
};

Result<std::vector<Syntax>> load() {
  auto document = TRY(json::parse(embedded::syntaxes_json));
  const auto& root = document.as_object();
  Loader loader(root.at("repository").as_object());
  std::vector<Syntax> set;
  for (const auto& item : root.at("syntaxes").as_array()) {
    const auto& described = item.as_object();
    Syntax syntax;
    syntax.name = std::string(described.at("name").as_string());
    for (const auto& token : described.at("tokens").as_array())
      syntax.tokens.emplace_back(token.as_string());
    syntax.top = TRY(context(loader.rules(syntax, described.at("patterns").as_array(), 0),
                             std::format("syntax {}", syntax.name)));
    set.push_back(std::move(syntax));
  }
  return set;
}

// The embedded set, loaded at first use. A grammar that does not load is a fault of the build;
// the views then show every language as plain text.
const std::vector<Syntax>& syntax_set() {
  static const std::vector<Syntax> set = [] {
    auto loaded = load();
    if (!loaded) {
      platform::log::error("ravu_core::text",
                           std::format("the syntax set did not load: {}", loaded.error().full()));
      return std::vector<Syntax>{};
    }
    return std::move(*loaded);
  }();
  return set;
}

const Syntax& plain_text() {
  static const Syntax plain{.name = "Plain Text"};
  return plain;
}

const Syntax& find(std::string_view language) {
  auto wanted = platform::text::ascii_lower(platform::text::trim(language));
  if (wanted.empty()) return plain_text();
  for (const auto& syntax : syntax_set()) {
    if (platform::text::ascii_lower(syntax.name) == wanted) return syntax;
    for (const auto& token : syntax.tokens) {
      if (platform::text::ascii_lower(token) == wanted) return syntax;
    }
  }
  return plain_text();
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

}  // namespace

Highlighter::Highlighter(std::string_view language) : syntax_(&find(language)) {}

Highlighter::~Highlighter() = default;

Result<std::vector<Token>> Highlighter::line(std::string_view line) {
  std::vector<Token> tokens;
  std::vector<std::string_view> scopes;
  scopes.reserve(open_.size() + 1);
  for (auto index : open_) scopes.push_back(syntax_->rules[index].scope);
  auto emit = [&](std::size_t length, std::optional<std::string_view> extra = {}) {
    if (length == 0) return;
    Token token{.length = length, .scopes = scopes};
    if (extra) token.scopes.push_back(*extra);
    tokens.push_back(std::move(token));
  };
  Region region(onig_region_new());
  std::size_t at = 0;
  while (at < line.size()) {
    const auto& context = open_.empty() ? syntax_->top : syntax_->rules[open_.back()].inside;
    std::optional<Found> best;
    const Rule* chosen = nullptr;  // Null with a `best` match: the open region ends.
    if (!open_.empty())
      best = TRY(search(syntax_->rules[open_.back()].end.get(), line, at, region.get()));
    for (auto index : context) {
      const auto& rule = syntax_->rules[index];
      auto found = TRY(search(rule.pattern.get(), line, at, region.get()));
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
      open_.pop_back();
      scopes.pop_back();
    } else if (end == start) {
      // An empty match or region start makes no progress: the next character is plain text.
      if (start >= line.size()) break;
      end = start + platform::utf8::decode(line.substr(start)).length;
      emit(end - start);
    } else if (chosen->end) {
      emit(end - start, chosen->scope);
      open_.push_back(static_cast<std::size_t>(chosen - syntax_->rules.data()));
      scopes.push_back(chosen->scope);
    } else {
      emit(end - start, chosen->scope);
    }
    at = end;
  }
  emit(line.size() - at);
  return tokens;
}

}  // namespace ravu::text
