/*
 * Parses an HTML fragment into a tree and writes it out again from an allow-list, so that tags and
 * attributes reach the output only as this code spells them. One walk serves both directions:
 * inbound HTML is refused when it nests too deeply and has its remote images deferred, while
 * outbound HTML is flattened instead. Each input attribute meets the allow-list, then the scheme
 * check if it holds an address, then the value filter. The lists are built once and shared; the
 * output buffer and image count belong to one run.
 */
#include "server/src/normalize/html_sanitizer.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/log.hpp"
#include "platform/src/markup.hpp"
#include "platform/src/text.hpp"
#include "server/src/normalize/html_nesting.hpp"
#include "server/src/normalize/html_tree.hpp"
#include "server/src/normalize/safe_css.hpp"
#include "server/src/normalize/text.hpp"

namespace zarno::server {
namespace {

// Unused places in the array stay empty and are skipped when the profile is filled: "a" names two
// attributes and leaves four empty. An element with more than six needs a separate entry, as "th"
// has for "scope".
struct ElementAttributes {
  std::string_view element;
  std::array<std::string_view, 6> attributes;
};

// The profile: which elements and attributes pass, which elements go with all they hold, and
// which URL schemes an address may use.
struct Profile {
  std::set<std::string_view> elements{
      "p",     "div", "span", "a",       "img",        "table",    "thead", "tbody",  "tr",
      "td",    "th",  "ul",   "ol",      "li",         "dl",       "dt",    "dd",     "h1",
      "h2",    "h3",  "h4",   "h5",      "h6",         "b",        "i",     "strong", "em",
      "u",     "s",   "br",   "hr",      "blockquote", "pre",      "code",  "font",   "center",
      "small", "sup", "sub",  "caption", "col",        "colgroup", "style"};
  // These vanish with their whole subtree. An element in neither list loses just its tags and its
  // children are still visited, so a paragraph inside a "section" is kept.
  std::set<std::string_view> removed_with_content{"script",   "form",   "input", "button", "select",
                                                  "textarea", "object", "embed", "iframe", "meta",
                                                  "link",     "base",   "title"};
  std::set<std::string_view> generic_attributes{
      "style",       "width",  "height",  "align",   "valign", "bgcolor", "color", "cellpadding",
      "cellspacing", "border", "colspan", "rowspan", "dir",    "class",   "id"};
  std::set<std::pair<std::string_view, std::string_view>> element_attributes;
  std::set<std::string_view> url_attributes{"href", "src", "cite"};
  std::set<std::string_view> schemes{
      "bitcoin", "ftp",    "ftps", "geo", "http",   "https", "im",          "irc", "ircs",
      "magnet",  "mailto", "mms",  "mx",  "news",   "nntp",  "openpgp4fpr", "sip", "sms",
      "smsto",   "ssh",    "tel",  "url", "webcal", "wtai",  "xmpp",        "cid", "data"};
  std::set<std::string_view> void_elements{"br", "hr", "img", "col"};

  Profile() {
    static constexpr ElementAttributes kPerElement[] = {
        {"a", {"href", "hreflang"}},
        {"img", {"align", "alt", "height", "src", "width"}},
        {"blockquote", {"cite"}},
        {"col", {"align", "char", "charoff", "span"}},
        {"colgroup", {"align", "char", "charoff", "span"}},
        {"hr", {"align", "size", "width"}},
        {"ol", {"start"}},
        {"table", {"align", "char", "charoff", "summary"}},
        {"tbody", {"align", "char", "charoff"}},
        {"thead", {"align", "char", "charoff"}},
        {"tr", {"align", "char", "charoff"}},
        {"td", {"align", "char", "charoff", "colspan", "headers", "rowspan"}},
        {"th", {"align", "char", "charoff", "colspan", "headers", "rowspan"}},
    };
    for (const auto& entry : kPerElement) {
      for (const auto attribute : entry.attributes) {
        if (!attribute.empty()) element_attributes.emplace(entry.element, attribute);
      }
    }
    element_attributes.emplace("th", "scope");
  }

  bool allows(std::string_view element, std::string_view attribute) const {
    return generic_attributes.contains(attribute) ||
           element_attributes.contains({element, attribute});
  }

  // Relative addresses pass; an absolute one must use a listed scheme. Tabs and line breaks are
  // ignored as a browser ignores them.
  bool allows_address(std::string_view value) const {
    std::string address;
    for (const char c : skip_control_prefix(value)) {
      if (c != '\t' && c != '\n' && c != '\r') address += c;
    }
    // The first of these four characters decides. In "a/b:c" the slash comes first, so the address
    // is relative; in "java\tscript:x" the tab is already gone and the scheme "javascript" is not
    // listed. A leading colon gives an empty scheme, which is refused too.
    const auto end = address.find_first_of(":/?#");
    if (end == std::string::npos || address[end] != ':') return true;
    return schemes.contains(platform::text::ascii_lower(address.substr(0, end)));
  }
};

const Profile& html_sanitizer() {
  static const Profile profile;
  return profile;
}

// Keeps a style element from being closed by its own text.
std::string escape_style_close(std::string text) {
  // The replacement is four characters long and itself ends in a slash, so the search resumes
  // after it. The text "</b" becomes "\3c/b", which CSS reads as an escaped "<" and an HTML parser
  // does not take for an end tag.
  for (auto at = text.find("</"); at != std::string::npos; at = text.find("</", at + 4)) {
    text.replace(at, 2, "\\3c/");
  }
  return text;
}

enum class Direction { outbound, inbound };

// Writes the allowed part of a parsed tree as HTML in one walk without recursion. Inbound, it
// also defers remote images and filters style elements.
class Cleaner {
 public:
  explicit Cleaner(Direction direction) : direction_(direction) {}

  Result<void> write(const GumboNode& root) {
    // One open element: the children still to write and the end tag owed once they are done. An
    // element whose tags are dropped still gets a frame, so its children are written in its place.
    struct Frame {
      const GumboVector* children;
      unsigned next;
      std::string_view close;  // Empty when the element is not written.
      int depth;
    };
    std::vector<Frame> stack{{&root.v.element.children, 0, {}, 0}};
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next >= frame.children->length) {
        if (!frame.close.empty()) std::format_to(std::back_inserter(out_), "</{}>", frame.close);
        stack.pop_back();
        continue;
      }
      const auto& node = *static_cast<const GumboNode*>(frame.children->data[frame.next++]);
      // Copied because a push may move the stack's storage and leave the frame reference dangling.
      const int depth = frame.depth;
      switch (node.type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          platform::markup::append_escaped(out_, node.v.text.text, platform::markup::content);
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          const GumboElement& element = node.v.element;
          const std::string_view name = tag_name(element);
          if (html_sanitizer().removed_with_content.contains(name)) break;
          // An SVG or MathML element can share its name with an HTML one, so the namespace is
          // checked as well; such an element loses its tags but its children are still walked.
          bool allowed = element.tag_namespace == GUMBO_NAMESPACE_HTML &&
                         html_sanitizer().elements.contains(name);
          // Depth counts written elements only, so dropped wrappers add nothing. With the limit at
          // 256, depths 0 to 255 are written; at 256 inbound HTML fails as a whole, while outbound
          // HTML drops this tag and goes on with its children at the same depth.
          if (allowed && depth >= kHtmlNestingLimit) {
            if (direction_ == Direction::inbound) return fail("HTML nested too deeply");
            allowed = false;
          }
          if (!allowed) {
            stack.push_back({&element.children, 0, {}, depth});
            break;
          }
          write_start_tag(name, element);
          // Style text is written raw, since HTML reads no character references inside a style
          // element. Its end tag is written there too, so no frame is pushed.
          if (name == "style") {
            write_style_text(element);
          } else if (!html_sanitizer().void_elements.contains(name)) {
            stack.push_back({&element.children, 0, name, depth + 1});
          }
          break;
        }
        default: break;
      }
    }
    return {};
  }

  std::string take() { return std::move(out_); }
  std::uint64_t blocked_images() const { return blocked_images_; }

 private:
  void write_start_tag(std::string_view name, const GumboElement& element) {
    const Profile& profile = html_sanitizer();
    out_ += '<';
    out_ += name;
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
      const std::string_view attribute_name = attribute.name;
      if (attribute.attr_namespace != GUMBO_ATTR_NAMESPACE_NONE ||
          !profile.allows(name, attribute_name)) {
        continue;
      }
      if (profile.url_attributes.contains(attribute_name) &&
          !profile.allows_address(attribute.value)) {
        continue;
      }
      const auto value = filter_attribute(name, attribute_name, attribute.value);
      if (!value) continue;
      // The filter has already run, so the deferred address is the filtered one. The empty "src"
      // gives a browser no remote address to fetch.
      if (direction_ == Direction::inbound && name == "img" && attribute_name == "src" &&
          is_remote_image(*value)) {
        write_attribute("src", "");
        write_attribute("data-remote-src", *value);
        ++blocked_images_;
        continue;
      }
      write_attribute(attribute_name, *value);
    }
    // Neither name is in the allow-lists, so a "target" or "rel" from the input was dropped above
    // and these two cannot appear twice.
    if (name == "a") {
      write_attribute("target", "_blank");
      write_attribute("rel", "noopener noreferrer");
    }
    out_ += '>';
  }

  void write_attribute(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    platform::markup::append_escaped(out_, value, platform::markup::double_quoted);
    out_ += '"';
  }

  void write_style_text(const GumboElement& element) {
    std::string text;
    for (unsigned i = 0; i < element.children.length; ++i) {
      const auto& child = *static_cast<const GumboNode*>(element.children.data[i]);
      if (child.type == GUMBO_NODE_TEXT || child.type == GUMBO_NODE_WHITESPACE ||
          child.type == GUMBO_NODE_CDATA) {
        text += child.v.text.text;
      }
    }
    // Filtered before the escape, so that the escape also covers whatever the filter leaves.
    if (direction_ == Direction::inbound) text = strip_external_css(text);
    out_ += escape_style_close(std::move(text));
    out_ += "</style>";
  }

  // A relative address such as "pic.png" counts as remote unless is_embedded_image accepts it; an
  // empty one or a bare fragment such as "#top" does not.
  static bool is_remote_image(std::string_view src) {
    const std::string_view rest = skip_control_prefix(src);
    return !rest.empty() && rest.front() != '#' && !is_embedded_image(src);
  }

  Direction direction_;
  std::string out_;
  std::uint64_t blocked_images_ = 0;
};

Result<SanitizedHtml> clean(std::string_view html, Direction direction) {
  // Outbound HTML, which the user wrote, is always parsed, and flattened where it nests too deeply.
  if (direction == Direction::inbound && estimated_nesting(html) > kUnparsedNesting) {
    return fail("HTML nested too deeply");
  }
  const HtmlTree tree(html, HtmlTree::Mode::fragment);
  if (tree.root() == nullptr) return fail("the HTML parser gave no tree");
  Cleaner cleaner(direction);
  TRY(cleaner.write(*tree.root()));
  const std::uint64_t blocked = cleaner.blocked_images();
  return SanitizedHtml{cleaner.take(), blocked};
}

}  // namespace

std::optional<std::string> filter_attribute(std::string_view element, std::string_view attribute,
                                            std::string_view value) {
  // The scheme is compared without regard to case, so "DATA:" is caught too. The test looks at the
  // value whatever the attribute, so an alt text that begins with "data:" is removed as well.
  const std::string_view rest = skip_control_prefix(value);
  const auto colon = rest.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view scheme = rest.substr(0, colon);
    if (ascii_iequals(scheme, "data") || ascii_iequals(scheme, "cid")) {
      if (element == "img" && attribute == "src" && is_embedded_image(value)) {
        return std::string(value);
      }
      return std::nullopt;
    }
  }
  if (attribute == "style") return strip_external_css(value);
  return std::string(value);
}

// Depth cannot make this direction fail, so failure is left to a parser that gives no tree, and it
// shows as an empty string.
std::string sanitize_outbound_html(std::string_view html) {
  auto cleaned = clean(html, Direction::outbound);
  return cleaned ? std::move(cleaned->html) : std::string();
}

std::optional<SanitizedHtml> sanitize_html(std::string_view html) {
  auto cleaned = clean(html, Direction::inbound);
  if (!cleaned) {
    log::warn("html sanitizer", "sanitization failed", {{"error", cleaned.error().full()}});
    return std::nullopt;
  }
  return std::move(*cleaned);
}

}  // namespace zarno::server
