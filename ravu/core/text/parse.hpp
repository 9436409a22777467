#pragma once

#include <string>
#include <string_view>

#include "platform/src/error.hpp"

// The rich-text renderer's entry: Markdown, source code and unified diffs turned into the JSON
// document that the rich-text and code views show. Pure and reentrant: any thread may call it,
// and calls share nothing but the syntax set, loaded once.
namespace ravu::text {

// The document of one source, by the kind of view: "rich-text" (Markdown, soft line breaks become
// spaces), "rich-text-lines" (they stay line breaks), "rich-text-lenient" and
// "rich-text-lines-lenient" (the same after repairing lists that follow a paragraph), "code-view"
// (syntax colours by `language`, a name or file extension) and "diff" (a unified diff). `names`
// are the people who may be mentioned, one a line, for the Markdown kinds. The text is the
// document's JSON, or an error for an unknown kind or input that the kind rejects.
Result<std::string> parse(std::string_view kind, std::string_view text, std::string_view language,
                          std::string_view names);

}  // namespace ravu::text

extern "C" {

// `ravu::text::parse` for C callers. The four arguments are NUL-terminated UTF-8 and none may be
// null (pass "" for the ones the kind does not use). Returns the document's JSON, or
// {"error":"..."} when an argument is null or not UTF-8, the kind is unknown or the input is
// rejected; null only when no text could be made. The caller releases it with
// `ravu_ui_text_free`.
char* ravu_ui_text_parse(const char* kind, const char* text, const char* language,
                         const char* names);

// Releases a result of `ravu_ui_text_parse`; null is ignored.
void ravu_ui_text_free(char* text);
}
