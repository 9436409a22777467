/*
 * Checks the text renderer through its C entry, ravu_ui_text_parse, by comparing the JSON it
 * returns with expected text, spans and line records. answer takes over the returned string and
 * parses it, and text_of and spans_of reduce the document to values that a table row can state.
 * The Markdown and diff rows of kRendered run as one parameterised test, and the tests after it
 * cover line numbers, malformed input, highlighting and threads. Offsets count characters rather
 * than bytes, and an end lies one past the last character.
 */
#include <format>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "ravu/core/text/document.hpp"
#include "ravu/core/text/parse.hpp"

namespace ravu::text {
namespace {

namespace json = platform::json;

// The string belongs to the C interface and must go back through its own free function, so the
// unique_ptr can't use its default delete.
struct Freed {
  void operator()(char* text) const { ravu_ui_text_free(text); }
};

// The answer of the C entry, read back as JSON.
json::Object answer(const char* kind, const char* text, const char* language = "",
                    const char* names = "") {
  // The arguments are passed on unchanged, so a null text reaches the entry and its error answer
  // can be tested.
  std::unique_ptr<char, Freed> result(ravu_ui_text_parse(kind, text, language, names));
  EXPECT_NE(result, nullptr);
  auto parsed = json::parse(result.get());
  EXPECT_TRUE(parsed) << result.get();
  return parsed->as_object();
}

// The spans of a document as "start-end:style" or "start-end:style=value", in document order.
std::vector<std::string> spans_of(const json::Object& document) {
  std::vector<std::string> out;
  for (const auto& item : document.at("spans").as_array()) {
    const auto& span = item.as_object();
    std::string text = std::format("{}-{}:{}", span.at("start").to_number<std::uint64_t>(),
                                   span.at("end").to_number<std::uint64_t>(),
                                   std::string_view(span.at("style").as_string()));
    // Only some styles carry a value, such as the destination of a link or the alignments of a
    // table's columns.
    if (const auto* value = span.if_contains("value"))
      text += std::format("={}", std::string_view(value->as_string()));
    out.push_back(text);
  }
  return out;
}

std::string text_of(const json::Object& document) {
  return std::string(document.at("text").as_string());
}

// One input and what it must give. "what" names the row in a failure message, and "names" lists
// the people who can be mentioned, one to a line.
struct Rendered {
  const char* what;
  const char* kind;
  const char* source;
  const char* names;
  const char* text;
  // An enclosing span comes after those inside it: in the row with accented letters, strong at
  // 8-12 stands before heading2 at 0-12. That row also shows the unit of the offsets, since seven
  // letters and a space put the bold word at character 8, while in UTF-8 it starts at byte 12.
  std::vector<std::string> spans;
};

// Markdown and diff inputs with the text and spans that they must give.
const Rendered kRendered[] = {
    {"a soft break is a space", "rich-text", "one\ntwo", "", "one two", {}},
    {"a soft break stays a line break", "rich-text-lines", "one\ntwo", "", "one\ntwo", {}},
    {"a heading is set apart from its body",
     "rich-text",
     "# Title\nbody",
     "",
     "Title\n\nbody",
     {"0-5:heading1"}},
    {"offsets count characters",
     "rich-text",
     "## Ünïcödé **bold**",
     "",
     "Ünïcödé bold",
     {"8-12:strong", "0-12:heading2"}},
    {"an ordered list marks its numbers",
     "rich-text",
     "1. one\n2. two",
     "",
     "1. one\n2. two",
     {"0-3:list-marker", "7-10:list-marker"}},
    {"a bulleted list starts with a bullet",
     "rich-text",
     "- one",
     "",
     "• one",
     {"0-2:list-marker"}},
    {"a nested list is indented",
     "rich-text",
     "- a\n  - b",
     "",
     "• a\n  • b",
     {"0-2:list-marker", "4-8:list-marker"}},
    {"task items show their boxes",
     "rich-text",
     "- [ ] open\n- [x] done",
     "",
     "• ☐ open\n• ☑ done",
     {"0-2:list-marker", "9-11:list-marker"}},
    {"items from 2 after a paragraph stay in it",
     "rich-text",
     "Steps:\n2. two\n3. three",
     "",
     "Steps: 2. two 3. three",
     {}},
    {"lenient lists start a list there",
     "rich-text-lenient",
     "Steps:\n2. two\n3. three",
     "",
     "Steps:\n\n2. two\n3. three",
     {"8-11:list-marker", "15-18:list-marker"}},
    {"lenient lists leave fenced code alone",
     "rich-text-lenient",
     "```\nSteps:\n2. two\n```",
     "",
     "Steps:\n2. two",
     {"0-7:syntax.text", "7-13:syntax.text", "0-13:code"}},
    {"a table spans its aligned columns",
     "rich-text",
     "|a|b|c|\n|:-|:-:|-|\n|1|2|3|",
     "",
     "\ta\tb\tc\n\t1\t2\t3",
     {"0-6:table-head", "0-13:table=left,center,left"}},
    {"inline code is its own kind of code",
     "rich-text",
     "run `make`",
     "",
     "run make",
     {"4-8:code=inline"}},
    {"links carry their destination",
     "rich-text",
     "[site](https://example.com)",
     "",
     "site",
     {"0-4:link=https://example.com"}},
    {"an image shows its alt text and opens no link",
     "rich-text",
     "[![a cat](cat.png)](https://example.com)",
     "",
     "a cat",
     {"0-5:link=https://example.com"}},
    {"emphasis, strong and strike nest",
     "rich-text",
     "*a* **b** ~~c~~",
     "",
     "a b c",
     {"0-1:emphasis", "2-3:strong", "4-5:strike"}},
    {"a quote", "rich-text", "> said", "", "said", {"0-4:quote"}},
    {"a rule", "rich-text", "a\n\n---\n\nb", "", "a\n\n────────\n\nb", {"3-11:rule"}},
    {"trailing blank lines are dropped", "rich-text", "para\n\n\n", "", "para", {}},
    {"a diff block is coloured inside a message",
     "rich-text",
     "```DIFF\n@@ -1 +1 @@\n-old\n+new\n```",
     "",
     "@@ -1 +1 @@\n-old\n+new",
     {"0-12:diff.hunk", "12-17:diff.remove", "17-21:diff.add", "0-21:code"}},
    {"the longest name is mentioned",
     "rich-text",
     "hi @annabel!",
     "Ann\nAnnabel",
     "hi @annabel!",
     {"3-11:mention"}},
    {"a name must end at a word's end", "rich-text", "hi @ann.x", "Ann", "hi @ann.x", {}},
    {"a name may end at a full stop that ends the text",
     "rich-text",
     "hi @Ann.",
     "Ann",
     "hi @Ann.",
     {"3-7:mention"}},
    {"an @ after a letter is an address", "rich-text", "mail a@ann", "Ann", "mail a@ann", {}},
    {"an @ in code or a link is no mention",
     "rich-text",
     "`@ann` [@ann](x)",
     "Ann",
     "@ann @ann",
     {"0-4:code=inline", "5-9:link=x"}},
    {"a mention after an opening quote",
     "rich-text",
     "(“@Ann”)",
     "Ann",
     "(“@Ann”)",
     {"2-6:mention"}},
    {"a unified diff numbers its lines",
     "diff",
     "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n same\n-old\n+new\n",
     "",
     "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n same\n-old\n+new\n",
     {"16-32:diff.hunk", "38-43:diff.remove", "43-48:diff.add", "0-48:code"}},
    {"without a file header, + and - lines are changes",
     "diff",
     "+added\n-gone\nnote",
     "",
     "+added\n-gone\nnote",
     {"0-7:diff.add", "7-13:diff.remove", "0-17:code"}},
};

// GoogleTest finds this function by its name and argument type, and prints the row's description
// instead of the bytes of the struct.
void PrintTo(const Rendered& row, std::ostream* out) { *out << row.what; }

class Renders : public ::testing::TestWithParam<Rendered> {};

TEST_P(Renders, TextAndSpans) {
  const auto& row = GetParam();
  auto document = answer(row.kind, row.source, "", row.names);
  // Stops the row here, so a refused input shows its whole answer instead of failing on the
  // members read next.
  ASSERT_FALSE(document.contains("error")) << json::write(document);
  EXPECT_EQ(text_of(document), row.text);
  EXPECT_EQ(spans_of(document), row.spans);
}

// A test name may hold only letters, digits and underscores, which the descriptions don't keep to,
// so rows are named by index: case0, case1 and so on.
INSTANTIATE_TEST_SUITE_P(Markdown, Renders, ::testing::ValuesIn(kRendered),
                         [](const auto& info) { return std::format("case{}", info.index); });

TEST(Renderer, DocumentMembersComeInOrderAndDiagnosticsOnlyWhenThereAreAny) {
  // The raw string is compared, since the order of the members is part of what is tested; the
  // missing diagnostics member shows that it isn't written when empty.
  std::unique_ptr<char, Freed> plain(ravu_ui_text_parse("rich-text", "*a*", "", ""));
  EXPECT_STREQ(plain.get(),
               R"({"text":"a","spans":[{"start":0,"end":1,"style":"emphasis"}],"lines":[]})");
  auto broken = answer("rich-text", "```diff\n@@ broken\n```");
  EXPECT_EQ(text_of(broken), "@@ broken");
  EXPECT_EQ(spans_of(broken), (std::vector<std::string>{"0-9:code"}));
  EXPECT_EQ(json::write(broken.at("diagnostics")), R"(["invalid unified diff at line 1"])");
}

TEST(Renderer, DiffLinesCarryTheirNumbersAndKinds) {
  auto document = answer("diff", "@@ -3,2 +7,2 @@\n a\n-b\n+c\n\\ No newline at end of file\n");
  // A line's end includes its line break: the hunk line has 15 characters and ends at 16, where
  // the next line starts.
  EXPECT_EQ(json::write(document.at("lines")),
            R"([{"start":0,"end":16,"old":null,"new":null,"kind":"hunk"},)"
            R"({"start":16,"end":19,"old":3,"new":7,"kind":"context"},)"
            R"({"start":19,"end":22,"old":4,"new":null,"kind":"remove"},)"
            R"({"start":22,"end":25,"old":null,"new":8,"kind":"add"},)"
            R"({"start":25,"end":53,"old":null,"new":null,"kind":"header"}])");
}

TEST(Renderer, MalformedDiffsNameTheirLine) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"@@ -1,2 +1,3 @@\n a\n+b\n", "invalid unified diff at line 4"},
      {"@@ -1 +1 @@\n?\n", "invalid unified diff at line 2"},
      {"@@ -1 +1 @@\n a\n b\n", "invalid unified diff at line 3"},
      {"@@ -x +1 @@\n", "invalid unified diff at line 1"},
      {"@@ -1, +1 @@\n", "invalid unified diff at line 1"},
      {"@@ -1 +1\n", "invalid unified diff at line 1"},
      {"@@ -99999999999999999999 +1 @@\n", "invalid unified diff at line 1"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(answer("diff", row.source).at("error").as_string(), row.error) << row.source;
}

TEST(Renderer, HunkRangesAcceptASignAndRefuseEmptyParts) {
  // The pair is the start and the count; without a count it is 1, as "+4" shows.
  EXPECT_EQ(hunk_range("12,3"), (std::pair<std::uint64_t, std::uint64_t>{12, 3}));
  EXPECT_EQ(hunk_range("+4"), (std::pair<std::uint64_t, std::uint64_t>{4, 1}));
  // Only a plus is accepted as a sign, so "-1" is refused, as is a comma with nothing on one side
  // of it.
  for (auto bad : {"", ",2", "3,", "+", "1,+", "1,2,3", "-1"}) EXPECT_FALSE(hunk_range(bad)) << bad;
}

TEST(Renderer, CodeLinesAreNumberedAndColoured) {
  auto document = answer("code-view", "int x = 1; // one\nreturn x;", "cpp");
  EXPECT_EQ(text_of(document), "int x = 1; // one\nreturn x;");
  // A code view has no old side, so "old" is null and "new" simply counts from 1. The first line
  // ends at 18 with its line break; the last has none and ends at 27, the length of the text.
  EXPECT_EQ(json::write(document.at("lines")),
            R"([{"start":0,"end":18,"old":null,"new":1,"kind":"context"},)"
            R"({"start":18,"end":27,"old":null,"new":2,"kind":"context"}])");
  auto spans = spans_of(document);
  EXPECT_EQ(spans.front(), "0-3:syntax.keyword");
  EXPECT_EQ(spans.back(), "0-27:code");
  // Looks for single spans without fixing the whole list, so the other tokens may be divided
  // differently without failing the test.
  auto has = [&](const std::string& span) { return std::ranges::find(spans, span) != spans.end(); };
  EXPECT_TRUE(has("8-9:syntax.number"));
  EXPECT_TRUE(has("11-17:syntax.comment"));
  EXPECT_TRUE(has("18-24:syntax.keyword"));
}

TEST(Renderer, AStringThatSpansLinesKeepsItsColourAndUnknownLanguagesArePlain) {
  // A string over two lines is coloured as one span per line. The first runs from the opening
  // quotes at 4 through the line break to 9; the second, 9-13, is a string only if the open quotes
  // are carried over to the next line.
  auto python = spans_of(answer("code-view", "s = \"\"\"a\nb\"\"\"\n", "py"));
  EXPECT_NE(std::ranges::find(python, "4-9:syntax.string"), python.end());
  EXPECT_NE(std::ranges::find(python, "9-13:syntax.string"), python.end());
  // An unknown language is no error: the text becomes a single stretch of plain syntax.text inside
  // the code span.
  auto plain = spans_of(answer("code-view", "int x", "no-such-language"));
  EXPECT_EQ(plain, (std::vector<std::string>{"0-5:syntax.text", "0-5:code"}));
  // Empty text gives no lines, and not even the code span that closes the other code views here.
  auto empty = answer("code-view", "", "cpp");
  EXPECT_EQ(json::write(empty), R"({"text":"","spans":[],"lines":[]})");
}

TEST(Renderer, EveryEmbeddedLanguageLoadsAndHighlights) {
  struct Sample {
    const char* language;
    const char* text;
  };
  const Sample samples[] = {
      {"c", "x = \"s\"; // c\n"},
      {"rust", "let x = \"s\";\n"},
      {"go", "x := `s`\n"},
      {"java", "int x = 1;\n"},
      {"kotlin", "val x = 1\n"},
      {"cs", "var x = 1;\n"},
      {"swift", "let x = 1\n"},
      {"ts", "const x = 's';\n"},
      {"python", "x = 's' # c\n"},
      {"ruby", "x = :s # c\n"},
      {"lua", "local x = 1 -- c\n"},
      {"bash", "echo \"$x\" # c\n"},
      {"json", "{\"x\": 1}\n"},
      {"yaml", "x: 1 # c\n"},
      {"toml", "x = 1 # c\n"},
      {"xml", "<a href=\"x\">\n"},
      {"css", "a { color: #fff; }\n"},
      {"sql", "SELECT 1;\n"},
      {"make", "all: $(X)\n"},
      {"md", "# Title\n"},
  };
  for (const auto& sample : samples) {
    auto document = answer("code-view", sample.text, sample.language);
    EXPECT_FALSE(document.contains("error")) << sample.language;
    auto spans = spans_of(document);
    // Plain text gets syntax.text even for an unknown language, so a sample passes only if some
    // span has another syntax style, which shows that the language's rules were applied.
    EXPECT_TRUE(std::ranges::any_of(spans, [](const std::string& span) {
      return span.find(":syntax.") != std::string::npos &&
             span.find(":syntax.text") == std::string::npos;
    })) << sample.language;
  }
}

TEST(Renderer, BadArgumentsAreAnsweredWithAnError) {
  EXPECT_EQ(answer("rich-text", nullptr).at("error").as_string(), "null text argument");
  EXPECT_EQ(answer("markup", "x").at("error").as_string(), "unknown text kind 'markup'");
  // The byte 0xff can't occur in valid UTF-8. Only the start of the message is compared, so the
  // details after it may change.
  auto invalid = answer("rich-text", "a\xff");
  EXPECT_TRUE(invalid.at("error").as_string().starts_with("invalid utf-8")) << json::write(invalid);
  // Freeing null must simply return; there is no result to check.
  ravu_ui_text_free(nullptr);
}

TEST(Renderer, ManyThreadsRenderAtOnce) {
  // The vector has its full size before the threads start and isn't resized, so each thread writes
  // to its own element without a lock.
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        // The input combines a heading, a highlighted code block and a mention, so the threads run
        // these parts of the renderer at the same time.
        std::unique_ptr<char, Freed> text(ravu_ui_text_parse(
            "rich-text", "# T\n```rust\nfn main() { let x = 1; }\n```\n@ann", "", "ann"));
        // Each round overwrites the one before, so the comparison at the end sees the last text of
        // every thread.
        results[i] = text.get();
      }
    });
  }
  // The results may be read only after all threads have been joined.
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, results.front());
}

}  // namespace
}  // namespace ravu::text
