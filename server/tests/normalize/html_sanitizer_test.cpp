/*
 * Feeds HTML to three sanitizer functions and compares what comes back. sanitize_html takes
 * inbound mail and returns an optional: empty when the nesting is too deep, otherwise the filtered
 * html with a count of blocked images. sanitize_outbound_html returns a plain string and flattens
 * deep nesting instead of refusing it, while filter_attribute judges one attribute at a time. The
 * first test parses the inbound result again and walks it with hazards, which uses
 * is_embedded_image and strip_external_css as its yardstick, so errors in those two must show up
 * in their own tests.
 */
#include "server/src/normalize/html_sanitizer.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/text.hpp"
#include "server/src/normalize/html_nesting.hpp"
#include "server/src/normalize/html_tree.hpp"
#include "server/src/normalize/safe_css.hpp"
#include "server/src/normalize/text.hpp"

namespace zarno::server {
namespace {

using ::testing::HasSubstr;

// Everything in a parsed tree that could run script or load from outside the message.
std::vector<std::string> hazards(std::string_view html) {
  // Elements outside the HTML namespace are reported whatever their name, so the children of svg
  // and math need no entry here.
  static const std::set<std::string_view> kDangerous{
      "script", "iframe", "object", "embed",  "meta",     "link",  "base",  "form",  "svg",
      "math",   "frame",  "input",  "button", "textarea", "video", "audio", "source"};
  std::vector<std::string> found;
  const HtmlTree tree(html, HtmlTree::Mode::fragment);
  // An explicit stack keeps a deep tree from using up the call stack. The pointers belong to the
  // tree, which has to outlive the loop.
  std::vector<const GumboNode*> pending{tree.root()};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    // Text and comment nodes carry no element data, so reading v.element from them would be wrong.
    // Template nodes do carry it, and their contents are walked too.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& element = node->v.element;
    const std::string name(tag_name(element));
    if (kDangerous.contains(name) || element.tag_namespace != GUMBO_NAMESPACE_HTML) {
      found.push_back("element " + name);
    }
    // Gathers the CSS of this one node, from the text inside a style element or from a style
    // attribute, for the single check after both loops.
    std::string style;
    for (unsigned i = 0; i < element.children.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
      if (name == "style" && child->type == GUMBO_NODE_TEXT) style += child->v.text.text;
      pending.push_back(child);
    }
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
      const std::string attribute_name = attribute.name;
      // Gumbo has already decoded character references in the value, so &#106;avascript: arrives
      // here as javascript:. Lowering the case lets the searches below use one spelling.
      const std::string value = platform::text::ascii_lower(attribute.value);
      if (attribute_name.starts_with("on") || attribute_name == "srcset" ||
          attribute_name == "background" || attribute_name == "action" ||
          attribute_name == "formaction" || attribute_name == "xlink:href") {
        found.push_back("attribute " + attribute_name);
      }
      if (value.find("javascript:") != std::string::npos ||
          value.find("vbscript:") != std::string::npos) {
        found.push_back("script address in " + attribute_name);
      }
      // An empty src is accepted because a deferred remote image is left with src="" and its
      // address in data-remote-src. A value starting with # points into the document itself.
      if (attribute_name == "src" && !value.empty() && !value.starts_with('#') &&
          !is_embedded_image(value)) {
        found.push_back("remote source " + value);
      }
      if (attribute_name == "href" && platform::text::ascii_lower(value).starts_with("data:")) {
        found.push_back("data link");
      }
      if (attribute_name == "style") style += attribute.value;
    }
    // CSS counts as filtered when filtering it again changes nothing. This is stricter than
    // looking for addresses: p{color:red without its closing brace is reported too, since the
    // filter would add the brace.
    if (!style.empty() && strip_external_css(style) != style) found.push_back("css " + style);
  }
  return found;
}

// Inbound output must give an empty hazards list. Outbound output is only required to be a fixed
// point, so that a second parse and pass find nothing left to change.
TEST(SanitizeHtml, HostileMarkupLeavesNoScriptAndNothingRemoteEvenWhenParsedAgain) {
  const std::string_view cases[] = {
      "<script>alert(1)</script>x",
      "<img src=x onerror=alert(1)>",
      "<a href=\"javascript:alert(1)\">a</a><a href=\" JaVa\tScRiPt:alert(1)\">b</a>",
      "<a href=\"&#106;avascript:alert(1)\">c</a><a href=\"vbscript:x\">d</a>",
      "<a href=\"data:text/html,<script>alert(1)</script>\">e</a>",
      "<img src=\"data:text/html;base64,PHNjcmlwdD4=\">",
      "<svg><script>alert(1)</script><image href=\"http://x/a.png\"/></svg>",
      "<svg><style><img src=x onerror=alert(1)></style></svg>",
      "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>",
      "<math><mi xlink:href=\"javascript:alert(1)\">x</mi></math>",
      "<meta http-equiv=\"refresh\" content=\"0;url=http://x\">",
      "<base href=\"http://evil/\"><a href=\"page\">p</a>",
      "<form action=\"http://x\"><input name=a><button formaction=\"http://y\">go</button></form>",
      "<img srcset=\"http://x/a.png 1x\" src=\"http://x/b.png\">",
      "<style>@import url(http://x/a.css); p{background:url(http://x/b.png)}</style>",
      "<style>p{b:u@import;rl(http://x/c.png)}</style>",
      "<style>p{background:\\75rl(http://x/d.png)}</style>",
      "<p style=\"background-image:url('http://x/e.png');color:red\">s</p>",
      "<style></style><script>alert(1)</script></style>",
      "<style>a{}</style</style><img src=http://x/f.png>",
      "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
      "<table><td background=\"http://x/g.png\">t</td></table>",
      "<iframe src=\"http://x\"></iframe><object data=\"http://x\"></object><embed src=x>",
      "<!--<img src=x onerror=alert(1)>--><p>ok</p>",
      "<template><img src=http://x/h.png onerror=alert(1)></template>",
      "<xmp><img src=http://x onerror=alert(1)></xmp>",
      "<video poster=\"http://x/i.png\"><source src=\"http://x/v.mp4\"></video>",
      "<div data-remote-src=\"http://x\" onclick=\"x()\">d</div>",
  };
  for (const std::string_view input : cases) {
    const auto inbound = sanitize_html(input);
    ASSERT_TRUE(inbound.has_value()) << input;
    EXPECT_THAT(hazards(inbound->html), ::testing::IsEmpty())
        << input << "\n  became " << inbound->html;
    // Outbound mail may keep remote images, which hazards would report, so the inbound check
    // cannot be applied to it.
    const std::string outbound = sanitize_outbound_html(input);
    EXPECT_EQ(sanitize_outbound_html(outbound), outbound) << input << "\n  became " << outbound;
  }
}

TEST(SanitizeHtml, KeepsTheAllowedAndUnwrapsTheRest) {
  // Compares exact output, including attribute order. An article loses only its tags while a
  // script goes together with its text; target and rel on a link are replaced by fixed values;
  // cid: survives as an image source but not as a link.
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"<article>kept <b>text</b></article><script>gone</script>", "kept <b>text</b>"},
      {"<a href=\"https://x/\" hreflang=en title=t lang=de class=c target=_self rel=x>l</a>",
       "<a href=\"https://x/\" hreflang=\"en\" class=\"c\" target=\"_blank\" "
       "rel=\"noopener noreferrer\">l</a>"},
      {"<img src=\"ftp2://x/a\" alt=a>", "<img alt=\"a\">"},
      {"<img src=\"DATA:IMAGE/PNG;base64,AA\">", "<img src=\"DATA:IMAGE/PNG;base64,AA\">"},
      {"<a href=\"cid:x\">c</a><img src=\"cid:x\">",
       "<a target=\"_blank\" rel=\"noopener noreferrer\">c</a><img src=\"cid:x\">"},
      {"<p style=\"data:image/png,x\">p</p>", "<p>p</p>"},
      {"<p>a<!-- note -->b</p><tfoot><del>c</del>", "<p>ab</p>c"},
      {"<a href=\"page.html#top\">r</a>",
       "<a href=\"page.html#top\" target=\"_blank\" rel=\"noopener noreferrer\">r</a>"},
      {"<p title=\"&quot;&lt;\">1 &lt; 2 &amp; 3</p>", "<p>1 &lt; 2 &amp; 3</p>"},
  };
  // The outbound function is used because it does not move remote image addresses, which would
  // otherwise mix into the expected text.
  for (const auto& c : cases) EXPECT_EQ(sanitize_outbound_html(c.in), c.out) << c.in;
}

TEST(SanitizeHtml, DefersRemoteImagesAndCountsThem) {
  // Two of the six images are remote, the first and the last, hence the count of 2. The fragment,
  // cid: and data: sources stay in place, and an image without src is not counted. The leading
  // space of the first address is carried over into data-remote-src.
  const auto result = sanitize_html(
      "<img src=\" https://x/a.png\"><img src=\"#local\"><img src=\"cid:logo\">"
      "<img src=\"data:image/gif;base64,R0\"><img alt=none><img src=\"http://x/b\">");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->blocked_images, 2U);
  EXPECT_EQ(result->html,
            "<img src=\"\" data-remote-src=\" https://x/a.png\"><img src=\"#local\">"
            "<img src=\"cid:logo\"><img src=\"data:image/gif;base64,R0\"><img alt=\"none\">"
            "<img src=\"\" data-remote-src=\"http://x/b\">");
}

TEST(SanitizeHtml, FiltersStyleTextInboundOnly) {
  // Text in a style element is filtered inbound and passed through unchanged outbound. A style
  // attribute is filtered outbound as well, as the third check shows.
  const std::string_view html = "<style>p{background:url(http://x/a.png)} a{}</style>";
  EXPECT_EQ(sanitize_html(html)->html, "<style>p{background:} a{}</style>");
  EXPECT_EQ(sanitize_outbound_html(html), html);
  EXPECT_EQ(sanitize_outbound_html("<p style=\"b:url(http://x/a)\">o</p><img src=http://x/c>"),
            "<p style=\"b:\">o</p><img src=\"http://x/c\">");
  // \3c is the CSS escape for the less-than sign. Written this way, the string keeps its meaning
  // but cannot end the style element when the HTML is parsed again.
  EXPECT_THAT(sanitize_html("<style>p{content:\"</\"}</style>")->html, HasSubstr("\\3c/"));
}

TEST(SanitizeHtml, DeepNestingFailsInboundAndFlattensOutbound) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  EXPECT_FALSE(sanitize_html(deep).has_value()) << "refused before parsing";
  // Deep enough to pass the limit, not so deep that it is refused unparsed.
  const std::size_t levels = kUnparsedNesting / 2;
  // Cuts the string to exactly that many whole tags of five bytes each. The loop above has to have
  // written at least as many, since resize would otherwise pad with null characters.
  deep.resize(levels * std::string_view("<div>").size());
  deep += "core";
  EXPECT_FALSE(sanitize_html(deep).has_value());
  const std::string flat = sanitize_outbound_html(deep);
  EXPECT_THAT(flat, HasSubstr("core"));
  // A kept div has one opening and one closing tag, so the limit shows up as twice its number of
  // angle brackets. Levels beyond it lose their tags but keep the text inside.
  EXPECT_EQ(std::ranges::count(flat, '<'), 2 * kHtmlNestingLimit);

  std::string shallow;
  // Exactly the limit is still accepted; the bound is inclusive.
  for (int i = 0; i < kHtmlNestingLimit; ++i) shallow += "<div>";
  EXPECT_TRUE(sanitize_html(shallow).has_value());
  std::string sloppy;
  // Writes 15000 start tags and no end tag, so counting start tags alone would refuse this mail.
  // The parser closes an open item when the next one begins, and the real depth stays small.
  for (int i = 0; i < 5000; ++i) sloppy += "<p>paragraph<li>item<td>cell";
  EXPECT_TRUE(sanitize_html(sloppy).has_value()) << "unclosed siblings do not nest";
}

TEST(FilterAttribute, KeepsEmbeddedImagesOnlyAsImageSources) {
  // An accepted value is returned as written, here with its leading space, and nullopt means the
  // attribute is to be dropped. The same data:image address that an img may carry is refused as a
  // link, and a colon in class is not read as an address scheme.
  EXPECT_EQ(filter_attribute("img", "src", " cid:a"), " cid:a");
  EXPECT_EQ(filter_attribute("img", "src", "data:text/plain,x"), std::nullopt);
  EXPECT_EQ(filter_attribute("a", "href", "data:image/png,x"), std::nullopt);
  EXPECT_EQ(filter_attribute("p", "style", "color:red"), "color:red");
  EXPECT_EQ(filter_attribute("p", "class", "x:y"), "x:y");
}

}  // namespace
}  // namespace zarno::server
