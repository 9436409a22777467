#include <algorithm>
#include <format>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "ravu/core/text/parse.hpp"
#include "ravu/core/text/syntax.hpp"

namespace ravu::text {
namespace {

namespace json = platform::json;

struct Freed {
  void operator()(char* text) const { ravu_ui_text_free(text); }
};

// The coloured stretches of the code view of the text, as "text:style" without the "syntax."
// prefix; neighbouring stretches of one style are one span.
std::vector<std::string> coloured(const std::string& text, const char* language) {
  std::unique_ptr<char, Freed> result(ravu_ui_text_parse("code-view", text.c_str(), language, ""));
  auto document = json::parse(result.get());
  EXPECT_TRUE(document && !document->as_object().contains("error")) << result.get();
  std::vector<std::string> out;
  if (!document) return out;
  for (const auto& item : document->as_object().at("spans").as_array()) {
    const auto& span = item.as_object();
    std::string_view style = span.at("style").as_string();
    if (style == "code" || style == "syntax.text") continue;
    auto start = span.at("start").to_number<std::size_t>();
    auto end = span.at("end").to_number<std::size_t>();
    // The snippets are ASCII, so characters are bytes.
    out.push_back(std::format("{}:{}", text.substr(start, end - start), style.substr(7)));
  }
  return out;
}

TEST(Languages, EveryLanguageCompilesAndOwnsItsNamesAndTokens) {
  const auto& listed = languages();
  EXPECT_GE(listed.size(), 200u);
  for (const auto& language : listed) {
    auto prepared = prepare(language.name);
    EXPECT_TRUE(prepared) << prepared.error().full();
    EXPECT_EQ(language_named(language.name), language.name);
    // A token that an earlier language already has would never reach this one.
    for (const auto& token : language.tokens)
      EXPECT_EQ(language_named(token), language.name) << language.name << " " << token;
  }
}

TEST(Languages, ALanguageIsFoundByNameAliasOrExtensionInAnyCase) {
  EXPECT_EQ(language_named(" OCaml "), "OCaml");
  EXPECT_EQ(language_named("MLI"), "OCaml");
  EXPECT_EQ(language_named("objective-c"), "Objective-C");
  EXPECT_EQ(language_named("Dockerfile"), "Dockerfile");
  EXPECT_EQ(language_named("no-such-language"), std::nullopt);
  EXPECT_EQ(language_named(""), std::nullopt);
  EXPECT_EQ(coloured("let x = 1", "no-such-language"), std::vector<std::string>{});
}

struct Snippet {
  const char* language;
  std::string text;
  std::vector<std::string> spans;  // Every coloured stretch, in order, as text:style.
};

// One language of each family, and those whose forms differ from their family's: nested
// comments, heredocs, raw strings and other ends made from the text that opened them.
const Snippet kSnippets[] = {
    // C-like braces.
    {"kotlin",
     "val s = \"a\\n\" // c",
     {"val:keyword", "=:operator", "\"a\\n\":string", "// c:comment"}},
    // Scripting with a hash comment and decorators.
    {"py",
     "@app\ndef f(): pass  # c",
     {"@app:function", "def:keyword", "f:function", "():punctuation", "::operator", "pass:keyword",
      "# c:comment"}},
    // A shell with variables, options and a heredoc that ends only at its own word.
    {"bash",
     "cat <<END -n\nEOF $x\nEND\necho $y",
     {"<<END -n\n:string", "EOF $x\n:string", "END:string", "echo:function", "$y:variable"}},
    // A Lisp: words with dashes are one word, and block comments nest.
    {"scheme",
     "(define-syntax x #| a #| b |# c |# 12)",
     {"(:punctuation", "define-syntax:keyword", "#| a #| b |# c |#:comment", "12:number",
      "):punctuation"}},
    // An ML: comments nest.
    {"ocaml",
     "(* a (* b *) c *) let x = 'a'",
     {"(* a (* b *) c *):comment", "let:keyword", "=:operator", "'a':string"}},
    // Haskell-like comments of their own.
    {"hs", "{- a {- b -} -} x -- c", {"{- a {- b -} -}:comment", "-- c:comment"}},
    // Rust raw strings end at the same number of hashes, and its block comments nest.
    {"rs",
     "r##\"a\"#b\"## /* x /* y */ */ fn",
     {"r##\"a\"#b\"##:string", "/* x /* y */ */:comment", "fn:keyword"}},
    // A C++ raw string ends at its own delimiter.
    {"cpp", "R\"x(a)\"b)x\" int", {"R\"x(a)\"b)x\":string", "int:keyword"}},
    // Lua's long brackets close at the same level.
    {"lua", "--[==[ a ]] ]==] local", {"--[==[ a ]] ]==]:comment", "local:keyword"}},
    // Assembly: labels, instructions and registers whatever their case.
    {"nasm",
     "loop:\n  MOV EAX, 0x10 ; c",
     {"loop::function", "  MOV:keyword", "EAX:variable", ",:punctuation", "0x10:number",
      "; c:comment"}},
    // Markup.
    {"xml",
     "<a b=\"c\">&amp;</a>",
     {"<:punctuation", "a:type", " b=:punctuation", "\"c\":string", ">:punctuation",
      "&amp;:constant", "</:punctuation", "a:type", ">:punctuation"}},
    // A configuration format.
    {"ini",
     "[core]\nname = \"x\" \n; c",
     {"[core]:type", "name:variable", "=:operator", "\"x\":string", "; c:comment"}},
    // A data format.
    {"json",
     "{\"k\": [1, true]}",
     {"{:punctuation", "\"k\":variable", "::punctuation", "[:punctuation", "1:number",
      ",:punctuation", "true:constant", "]}:punctuation"}},
    // SQL: words in any case; a dialect adds its own to the family's, and PostgreSQL's
    // dollar quotes end at the same tag.
    {"postgres",
     "Select $f$ it's $f$ FROM t -- c",
     {"Select:keyword", "$f$ it's $f$:string", "FROM:keyword", "-- c:comment"}},
    // A classic language: Pascal's comments and case-insensitive words.
    {"pascal",
     "BEGIN { c } x := 'y' end",
     {"BEGIN:keyword", "{ c }:comment", ":=:operator", "'y':string", "end:keyword"}},
};

TEST(Languages, EachFamilyColoursItsForms) {
  for (const auto& snippet : kSnippets)
    EXPECT_EQ(coloured(snippet.text, snippet.language), snippet.spans) << snippet.language;
}

// Hostile texts stay bounded: a comment nested a hundred thousand deep still closes exactly, and
// regions of different kinds opened inside each other stop opening at the deepest level.
TEST(Languages, DeepNestingAndHugeLinesStayBounded) {
  constexpr std::size_t kDepth = 100'000;
  std::string nested;
  for (std::size_t i = 0; i < kDepth; ++i) nested += "(* ";
  for (std::size_t i = 0; i < kDepth; ++i) nested += "*) ";
  auto spans = coloured(nested + "let", "ocaml");
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans.back(), "let:keyword");

  // Template strings inside template strings: every level opens a region of another rule.
  std::string templates;
  for (std::size_t i = 0; i < kDepth; ++i) templates += "`${";
  Highlighter highlighter("js");
  auto tokens = highlighter.line(templates);
  ASSERT_TRUE(tokens) << tokens.error().full();
  std::size_t deepest = 0;
  for (const auto& token : *tokens) deepest = std::max(deepest, token.scopes.size());
  EXPECT_LE(deepest, Highlighter::kDeepest + 1);

  // A line of a megabyte inside a heredoc.
  std::string heredoc = "cat <<EOF\n" + std::string(1 << 20, 'x') + "\nEOF\necho";
  auto shell = coloured(heredoc, "sh");
  ASSERT_FALSE(shell.empty());
  EXPECT_EQ(shell.back(), "echo:function");
}

TEST(Languages, ThreadsCompileALanguageOnceAndColourAlike) {
  std::vector<std::vector<std::string>> results(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = coloured("(defun f (x) x)", "elisp"); });
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, results.front());
  EXPECT_FALSE(results.front().empty());
}

}  // namespace
}  // namespace ravu::text
