/*
 * Estimates how deeply the elements of an HTML text nest, in one scan from "<" to "<" without
 * building a tree. A stack of open tag names grows with start tags and shrinks with end tags and
 * implied closings; the result is its greatest size.
 */
#include "server/src/normalize/html_nesting.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zarno::server {
namespace {

bool is_tag_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Moves the caller's position behind the name, to the character that ended it or to the end of the
// text. Attributes are not read; the scan goes on to the next "<" from there.
std::string lower_tag(std::string_view html, std::size_t& at) {
  std::string name;
  while (at < html.size() && html[at] != '>' && html[at] != '/' &&
         std::string_view(" \t\n\r\f").find(html[at]) == std::string_view::npos) {
    const char c = html[at++];
    name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return name;
}

}  // namespace

std::size_t estimated_nesting(std::string_view html) {
  static const std::set<std::string_view> kVoid{"area",  "base",   "br",    "col",  "embed",
                                                "hr",    "img",    "input", "link", "meta",
                                                "param", "source", "track", "wbr",  "keygen"};
  static const std::set<std::string_view> kRawText{
      "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"};
  // Elements that a start tag of their own kind closes, as unclosed paragraphs and list items are.
  static const std::set<std::string_view> kSiblings{"p",  "li", "dt",     "dd", "td",
                                                    "th", "tr", "option", "a"};
  // Elements that may stand inside a paragraph; any other start tag ends an open one.
  static const std::set<std::string_view> kPhrasing{"span", "b",      "i",     "a", "font",
                                                    "em",   "strong", "small", "u", "code"};
  std::vector<std::string> open;
  std::size_t deepest = 0;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    ++at;
    // The position may equal the text's size here, where substr gives an empty view instead of
    // throwing.
    if (html.substr(at, 3) == "!--") {
      const auto end = html.find("-->", at + 3);
      if (end == std::string_view::npos) break;
      at = end + 3;
      continue;
    }
    const bool closing = at < html.size() && html[at] == '/';
    if (closing) ++at;
    if (at >= html.size() || !is_tag_letter(html[at])) continue;
    const std::string name = lower_tag(html, at);
    if (closing) {
      const auto match = std::find(open.rbegin(), open.rend(), name);
      // An end tag also closes everything opened after its match: with div, b, i open, "</b>"
      // leaves div. The base() of the next reverse position points at the match itself. An end tag
      // without a match changes nothing.
      if (match != open.rend()) open.erase(std::next(match).base(), open.end());
      continue;
    }
    if (kVoid.contains(name)) continue;
    if (kRawText.contains(name)) {
      const auto end = html.find("</", at);
      if (end == std::string_view::npos) break;
      // Markup inside such an element is skipped up to the next "</". The element was never
      // pushed, so its own end tag normally finds no match.
      at = end;
      continue;
    }
    // With div and p open, another div replaces the p, and the depth stays 2.
    if (!open.empty() && open.back() == "p" && !kPhrasing.contains(name)) open.pop_back();
    if (kSiblings.contains(name)) {
      // Only the four innermost elements are searched. With table, tr and td open, a new tr
      // removes the old tr and its td before it is pushed, which gives depth 2.
      const std::size_t reach = std::min<std::size_t>(open.size(), 4);
      const auto match = std::find(open.rbegin(), open.rbegin() + reach, name);
      if (match != open.rbegin() + reach) open.erase(std::next(match).base(), open.end());
    }
    open.push_back(name);
    deepest = std::max(deepest, open.size());
  }
  return deepest;
}

}  // namespace zarno::server
