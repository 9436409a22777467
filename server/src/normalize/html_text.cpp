/*
 * Renders HTML as plain text by parsing it and walking the tree with an explicit stack, so deep
 * nesting cannot exhaust the call stack. Text is appended to one string, whose last character
 * decides whether a space or line break is still needed. HTML that is estimated to nest too
 * deeply, or that the parser gives up on, falls back to stripping the tags.
 */
#include "server/src/normalize/html_text.hpp"

#include <set>
#include <vector>

#include "server/src/normalize/html_nesting.hpp"
#include "server/src/normalize/html_tree.hpp"

namespace zarno::server {
namespace {

const std::set<std::string_view> kSkipped{"script", "style",    "head",
                                          "title",  "template", "noscript"};
const std::set<std::string_view> kBlocks{
    "p",  "div",     "tr",         "li",     "h1",     "h2",     "h3",      "h4",     "h5",
    "h6", "table",   "blockquote", "pre",    "hr",     "ul",     "ol",      "dl",     "dt",
    "dd", "section", "article",    "header", "footer", "center", "address", "caption"};

// Neighbouring blocks share one break, and none is written at the start.
void line_break(std::string& out) {
  if (!out.empty() && out.back() != '\n') out += '\n';
}

// Appends text with runs of white space written as one space.
void append_collapsed(std::string& out, std::string_view text) {
  for (const char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    if (!space) {
      // Looking at the output rather than the text joins runs that span two nodes: "a " and " b"
      // give "a b".
      out += c;
    } else if (!out.empty() && out.back() != ' ' && out.back() != '\n') {
      out += ' ';
    }
  }
}

// Without a parse: the text between the tags, for HTML too deeply nested to parse cheaply.
std::string text_between_tags(std::string_view html) {
  // Character references stay as written and script or style text is kept, since nothing here
  // looks at element names.
  std::string out;
  bool in_tag = false;
  for (const char c : html) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string html_to_text(std::string_view html) {
  if (estimated_nesting(html) > kUnparsedNesting) return text_between_tags(html);
  const HtmlTree tree(html, HtmlTree::Mode::document);
  if (tree.root() == nullptr) return text_between_tags(html);
  std::string out;
  struct Frame {
    const GumboNode* node;
    bool leaving;
  };
  std::vector<Frame> pending{{tree.root(), false}};
  int in_pre = 0;
  while (!pending.empty()) {
    const Frame frame = pending.back();
    pending.pop_back();
    const GumboNode& node = *frame.node;
    if (node.type == GUMBO_NODE_TEXT || node.type == GUMBO_NODE_CDATA ||
        node.type == GUMBO_NODE_WHITESPACE) {
      if (in_pre > 0) {
        out += node.v.text.text;
      } else {
        append_collapsed(out, node.v.text.text);
      }
      continue;
    }
    if (node.type != GUMBO_NODE_ELEMENT && node.type != GUMBO_NODE_TEMPLATE) continue;
    const std::string_view name = tag_name(node.v.element);
    if (frame.leaving) {
      if (name == "pre") --in_pre;
      if (kBlocks.contains(name)) line_break(out);
      continue;
    }
    if (kSkipped.contains(name)) continue;
    if (name == "br") {
      out += '\n';
      continue;
    }
    if (kBlocks.contains(name)) line_break(out);
    if (name == "pre") ++in_pre;
    // The element goes back first and its children after it in reverse, so the first child is
    // popped next and the leaving visit comes after the last.
    pending.push_back({&node, true});
    const GumboVector& children = node.v.element.children;
    for (unsigned i = children.length; i > 0; --i) {
      pending.push_back({static_cast<const GumboNode*>(children.data[i - 1]), false});
    }
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace zarno::server
