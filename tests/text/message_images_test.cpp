/*
 * Checks the rewriting of image tags in message HTML, done on the text itself without building a
 * document tree. show_remote copies a held-back remote address into src, while cid_sources lists
 * the references to embedded parts and replace_cid_source puts other attribute text in their
 * place. bare_cid turns such a reference into a plain id, and percent_decode is checked in its
 * strict and lenient forms. Much of the expected output is the input unchanged, because tags of an
 * unexpected shape are left alone.
 */
#include "src/text/message_images.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/text/percent_decode.hpp"

namespace zarno::text {
namespace {

using platform::percent::Plus;

TEST(AttributeRange, CoversTheNameAndTheQuotedValue) {
  // The range is counted in bytes and its end is exclusive: src starts at 13, and the 11 bytes of
  // src="x.png" end at 24.
  EXPECT_EQ(attribute_range(R"(<img alt="a" src="x.png">)", "src"), (ByteRange{13, 24}));
  // The name must stand alone; the tail of data-remote-src is not taken for src. The cases below
  // show that a value needs closed double quotes and no blanks around the equals sign.
  EXPECT_EQ(attribute_range(R"(<img data-remote-src="v">)", "src"), std::nullopt);
  EXPECT_EQ(attribute_range(R"(<img src='x'>)", "src"), std::nullopt);
  EXPECT_EQ(attribute_range(R"(<img src="x)", "src"), std::nullopt);
  EXPECT_EQ(attribute_range(R"(<img src = "x">)", "src"), std::nullopt);
}

TEST(ShowRemote, PutsRemoteAddressesBackIntoSource) {
  // Tag and attribute names match in any case, and the two attributes may come in either order.
  // The filled attribute is written as lower-case src, data-remote-src stays in place, and an
  // address that starts with two slashes gets https: in front.
  const std::pair<std::string, std::string> cases[] = {
      {R"(<IMG SRC="" DATA-REMOTE-SRC="https://Example.org/A.png">)",
       R"(<IMG src="https://Example.org/A.png" DATA-REMOTE-SRC="https://Example.org/A.png">)"},
      {R"(<p>a</p><img src="" data-remote-src="//cdn.example/x.gif" alt="x"> b)",
       R"(<p>a</p><img src="https://cdn.example/x.gif" data-remote-src="//cdn.example/x.gif" alt="x"> b)"},
      {R"(<img data-remote-src="http://a/b" src=""><img src="" data-remote-src="x">)",
       R"(<img data-remote-src="http://a/b" src="http://a/b"><img src="x" data-remote-src="x">)"},
      // A longer tag name that begins with "img" is rewritten too.
      {R"(<imgx src="" data-remote-src="v">)", R"(<imgx src="v" data-remote-src="v">)"},
  };
  for (const auto& [html, shown] : cases) EXPECT_EQ(show_remote(html), shown) << html;
}

TEST(ShowRemote, SeesOnlyRealAttributesNotTextInsideAnotherValue) {
  // In the first case the src=" inside the title must be skipped and the real src filled. In the
  // second, data-remote-src is merely text within alt, so there is no address to copy and the tag
  // stays as it was.
  const std::pair<std::string, std::string> cases[] = {
      {R"(<img title='x src="' data-remote-src="https://e/a.png" src="">)",
       R"(<img title='x src="' data-remote-src="https://e/a.png" src="https://e/a.png">)"},
      {R"(<img alt=' data-remote-src="https://e/b" onerror=go() ' src="">)",
       R"(<img alt=' data-remote-src="https://e/b" onerror=go() ' src="">)"},
      {R"(<img alt=x src="" data-remote-src="v">)", R"(<img alt=x src="v" data-remote-src="v">)"},
  };
  for (const auto& [html, shown] : cases) EXPECT_EQ(show_remote(html), shown) << html;
}

TEST(ShowRemote, LeavesTagsItCannotRewriteAlone) {
  // In order: no src to fill, an empty remote address, single-quoted values, a tag that is never
  // closed, and texts without images.
  for (const std::string html : {
           R"(<img data-remote-src="https://a/b">)",
           R"(<img src="" data-remote-src="">)",
           R"(<img src='' data-remote-src='https://a/b'>)",
           R"(<p>text <img src="" data-remote-src="https://a/b")",
           R"(<p>no images & "quotes" here</p>)",
           "",
       }) {
    EXPECT_EQ(show_remote(html), html) << html;
  }
}

TEST(CidSources, ListsEachReferenceOnce) {
  // The cid: prefix matches in any case, but the id keeps its own: "Part2" is returned as written.
  // Ids come in order of first appearance.
  EXPECT_EQ(cid_sources(R"(<img src="cid:part1"><IMG SRC="CID:Part2"><img src="cid:part1">)"),
            (std::vector<std::string>{"part1", "Part2"}));
  // Here data-src counts as a source, unlike in attribute_range, and a value without its closing
  // quote is dropped.
  EXPECT_EQ(cid_sources(R"(<img data-src="cid:a"><img src="cid:b)"),
            (std::vector<std::string>{"a"}));
  EXPECT_EQ(cid_sources("<p>none</p>"), std::vector<std::string>{});
}

TEST(ReplaceCidSource, ReplacesEveryMatchingAttribute) {
  const std::string html = R"(<img src="cid:a"> <img SRC="cid:A"> <img src="cid:a" alt="x">)";
  // The last argument replaces the whole attribute, name included, so it has to bring its own
  // src=. Ids are compared with their case, which leaves cid:A alone.
  EXPECT_EQ(replace_cid_source(html, "a", R"(src="data:image/png;base64,AA==")"),
            R"(<img src="data:image/png;base64,AA=="> <img SRC="cid:A"> )"
            R"(<img src="data:image/png;base64,AA==" alt="x">)");
  EXPECT_EQ(replace_cid_source(R"(<img src="cid:a"><img src="cid:a)", "a", "R"),
            R"(<img R><img src="cid:a)");
}

TEST(BareCid, DecodesAndUnwrapsTheReference) {
  // Decoding comes before unwrapping, so %3Cpart1%3E becomes <part1> and then part1. One pair of
  // brackets at most is removed, a broken escape stays as text, and a plus is not a blank.
  const std::pair<std::string, std::string> cases[] = {
      {"%3Cpart1%3E", "part1"}, {"<part1>", "part1"}, {"part%zz", "part%zz"}, {"<", ""},
      {"<<a>>", "<a>"},         {"a+b", "a+b"},
  };
  for (const auto& [reference, cid] : cases) EXPECT_EQ(bare_cid(reference), cid) << reference;
}

TEST(PercentDecode, StrictRefusesWhatLenientKeeps) {
  struct Case {
    std::string text;
    Plus plus;
    std::optional<std::string> strict, lenient;
  };
  // A broken escape makes the strict form give nothing, while the lenient form keeps the percent
  // sign and reads on: in %%41 the first sign stays and %41 becomes A. %FF is a well-formed escape
  // but not valid UTF-8, so strict refuses it too and lenient puts U+FFFD there.
  const Case cases[] = {
      {"100%", Plus::literal, std::nullopt, "100%"},
      {"%4", Plus::literal, std::nullopt, "%4"},
      {"%%41", Plus::literal, std::nullopt, "%A"},
      {"a+b", Plus::space, "a b", "a b"},
      {"a+b%2B", Plus::literal, "a+b+", "a+b+"},
      {"%FF", Plus::literal, std::nullopt, "\uFFFD"},
      {"%C3%A9t%c3%a9", Plus::literal, "\u00E9t\u00E9", "\u00E9t\u00E9"},
      {"", Plus::space, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode(c.text, c.plus, Escapes::strict), c.strict) << c.text;
    EXPECT_EQ(percent_decode(c.text, c.plus, Escapes::lenient), c.lenient) << c.text;
  }
}

}  // namespace
}  // namespace zarno::text
