/*
 * Offers the text renderers to C callers through one function that answers in JSON. The arguments
 * are checked for null and for valid UTF-8, then the kind selects a renderer, and its document or
 * error is written out. Failures come back as an object with an "error" key, so the caller reads a
 * single format. The returned string belongs to the caller, who hands it to ravu_ui_text_free().
 */
#include "ravu/core/text/parse.hpp"

#include <array>
#include <exception>
#include <optional>

#include <glib.h>

#include "platform/src/json/value.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/text/document.hpp"

namespace ravu::text {
namespace {

// The Markdown kinds: whether soft breaks stay line breaks and whether lists are repaired first.
struct MarkdownKind {
  std::string_view name;
  bool lines;
  bool lenient;
};
constexpr std::array<MarkdownKind, 4> kMarkdownKinds{{
    {"rich-text", false, false},
    {"rich-text-lines", true, false},
    {"rich-text-lenient", false, true},
    {"rich-text-lines-lenient", true, true},
}};

// The language matters only for "code-view" and the names only for the Markdown kinds; elsewhere
// they are ignored.
Result<Document> render(std::string_view kind, std::string_view text, std::string_view language,
                        std::string_view names) {
  if (kind == "diff") return unified_diff(text);
  if (kind == "code-view") return code(text, language);
  for (const auto& markdown_kind : kMarkdownKinds) {
    if (kind != markdown_kind.name) continue;
    // Held in a local because markdown() receives just a view of it.
    std::string repaired = markdown_kind.lenient ? lenient_lists(text) : std::string();
    auto document = TRY(markdown(markdown_kind.lenient ? std::string_view(repaired) : text,
                                 markdown_kind.lines ? "\n" : " "));
    // Runs after markdown(), whose code and link spans tell it where not to look for names.
    mark_mentions(document, names);
    return document;
  }
  return fail(std::format("unknown text kind '{}'", kind));
}

std::string error_json(std::string_view message) {
  return platform::json::write(platform::json::Object{{"error", message}});
}

// Where the text stops being UTF-8, in the words of the standard decoder.
std::optional<std::string> utf8_fault(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    auto decoded = platform::utf8::decode(text.substr(at));
    if (!decoded.valid) {
      // The index counts bytes: a bad byte after "é" is reported at index 2.
      return std::format("invalid utf-8 sequence of {} bytes from index {}", decoded.length, at);
    }
    at += decoded.length;
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> parse(std::string_view kind, std::string_view text, std::string_view language,
                          std::string_view names) {
  return TRY(render(kind, text, language, names)).json();
}

}  // namespace ravu::text

extern "C" char* ravu_ui_text_parse(const char* kind, const char* text, const char* language,
                                    const char* names) {
  try {
    std::string answer;
    std::optional<std::string> fault;
    // Stops at the first bad argument, before any of them reaches a renderer, since
    // Document::append() expects valid UTF-8.
    for (const char* argument : {kind, text, language, names}) {
      if (argument == nullptr) {
        fault = "null text argument";
      } else {
        fault = ravu::text::utf8_fault(argument);
      }
      if (fault) break;
    }
    if (fault) {
      answer = ravu::text::error_json(*fault);
    } else {
      auto parsed = ravu::text::parse(kind, text, language, names);
      answer = parsed ? std::move(*parsed) : ravu::text::error_json(parsed.error().text());
    }
    return g_strndup(answer.data(), answer.size());
  } catch (...) {
    return g_strdup(R"({"error":"text parser panicked"})");
  }
}

// The answers are allocated by GLib and so must be released with g_free(), which accepts null.
extern "C" void ravu_ui_text_free(char* text) { g_free(text); }
