#include "ravu/native/linux/nodes/batch_text.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace ravu::native::nodes {
namespace {

namespace json = platform::json;

// A text can hold no NUL byte, so no batch names this member.
constexpr std::string_view kRowText("\0row", 4);
constexpr auto npos = std::string_view::npos;

struct Span {
  std::size_t begin;
  std::size_t end;
};

// An insert's row, kept as text: the operation's place in "ops" and where the row stands.
struct Lift {
  std::size_t index;
  Span row;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && blank(text[at])) ++at;
  return at;
}

// Just past the well-formed value that begins at `at`, read as the JSON reader reads it; npos when
// none does.
std::size_t value_end(std::string_view text, std::size_t at) {
  return json::value_end(text, at).value_or(npos);
}

// Walks the object or array that begins at `at`, handing `each` where each value begins (and, in
// an object, the member's name as written); `each` answers just past the value, or npos to stop.
// Answers just past the container, or npos when it does not read as one or was stopped.
template <typename Each>
std::size_t walk(std::string_view text, std::size_t at, char opener, Each&& each) {
  if (at >= text.size() || text[at] != opener) return npos;
  const char closer = opener == '{' ? '}' : ']';
  at = skip_blanks(text, at + 1);
  if (at < text.size() && text[at] == closer) return at + 1;
  while (at < text.size()) {
    std::string_view name;
    if (opener == '{') {
      auto name_end = text[at] == '"' ? value_end(text, at) : npos;
      if (name_end == npos) return npos;
      name = text.substr(at + 1, name_end - at - 2);
      at = skip_blanks(text, name_end);
      if (at >= text.size() || text[at] != ':') return npos;
      at = skip_blanks(text, at + 1);
    }
    auto end = each(name, at);
    if (end == npos || end == at) return npos;
    at = skip_blanks(text, end);
    if (at < text.size() && text[at] == closer) return at + 1;
    if (at >= text.size() || text[at] != ',') return npos;
    at = skip_blanks(text, at + 1);
  }
  return npos;
}

std::string_view part(std::string_view text, Span span) {
  return text.substr(span.begin, span.end - span.begin);
}

// The rows of the inserts in the batch's one "ops" array, each row's text read once by the JSON
// reader to see that it is well formed, but not built.
std::vector<Lift> insert_rows(std::string_view text) {
  std::vector<Lift> lifts;
  int named = 0;
  std::size_t index = 0;
  walk(text, skip_blanks(text, 0), '{', [&](std::string_view name, std::size_t at) {
    if (name != "ops") return value_end(text, at);
    ++named;
    return walk(text, at, '[', [&](std::string_view, std::size_t begin) {
      if (text[begin] != '{') return value_end(text, begin);
      std::optional<Span> row;
      int rows = 0;
      std::optional<bool> insert;
      auto end = walk(text, begin, '{', [&](std::string_view member, std::size_t from) {
        auto value = value_end(text, from);
        if (value == npos) return npos;
        if (member == "op") {
          // A repeated member is read with its first value, so only the first "op" counts.
          if (!insert) insert = part(text, {from, value}) == "\"insert\"";
        } else if (member == "row") {
          row = Span{from, value};
          ++rows;
        }
        return value;
      });
      if (end != npos && insert.value_or(false) && rows == 1 && text[row->begin] == '{') {
        lifts.push_back({index, *row});
      }
      ++index;
      return end;
    });
  });
  if (named != 1) lifts.clear();
  return lifts;
}

}  // namespace

std::optional<json::Value> read_batch(std::string_view text) {
  const auto lifts = insert_rows(text);
  if (lifts.empty()) {
    auto parsed = json::parse_keeping_first(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(*parsed);
  }
  // The rest of the batch, each kept row standing as null, is read as any batch is.
  std::string rest;
  std::size_t from = 0;
  for (const auto& lift : lifts) {
    rest.append(text.substr(from, lift.row.begin - from));
    rest.append("null");
    from = lift.row.end;
  }
  rest.append(text.substr(from));
  auto parsed = json::parse_keeping_first(rest);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto* ops = parsed->get_object().if_contains("ops");
  auto* array = ops == nullptr ? nullptr : ops->if_array();
  if (array == nullptr) return std::nullopt;
  for (const auto& lift : lifts) {
    auto* op = lift.index < array->size() ? (*array)[lift.index].if_object() : nullptr;
    if (op == nullptr) return std::nullopt;
    json::erase(*op, "row");
    op->emplace(kRowText, json::String(part(text, lift.row)));
  }
  return std::move(*parsed);
}

std::optional<std::string_view> insert_row_text(const json::Object& op) {
  const auto* text = op.if_contains(kRowText);
  if (text == nullptr || !text->is_string()) return std::nullopt;
  return std::string_view(text->get_string());
}

std::optional<json::Value> insert_row(const json::Object& op) {
  if (auto text = insert_row_text(op)) {
    auto parsed = json::parse_keeping_first(*text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
  }
  const auto* row = op.if_contains("row");
  if (row == nullptr) return std::nullopt;
  return *row;
}

std::optional<std::string_view> member_text(std::string_view object, std::string_view name) {
  std::optional<std::string_view> found;
  walk(object, skip_blanks(object, 0), '{', [&](std::string_view member, std::size_t at) {
    auto end = value_end(object, at);
    if (member != name || end == npos) return end;
    found = part(object, {at, end});
    return npos;  // the first one is the one
  });
  return found;
}

}  // namespace ravu::native::nodes
