#include "server/src/normalize/html_tree.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace zarno::server {
namespace {

// The block header keeps every allocation aligned as malloc's own would be.
constexpr std::size_t kHeader = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

}  // namespace

HtmlTree::HtmlTree(std::string_view html, Mode mode) : options_(kGumboDefaultOptions) {
  static_assert(sizeof(Block) <= kHeader);
  options_.allocator = &HtmlTree::allocate;
  options_.deallocator = &HtmlTree::release;
  options_.userdata = this;
  options_.max_errors = 0;
  if (mode == Mode::fragment) {
    options_.fragment_context = GUMBO_TAG_BODY;
    options_.fragment_namespace = GUMBO_NAMESPACE_HTML;
  }
  output_ = gumbo_parse_with_options(&options_, html.data(), html.size());
}

HtmlTree::~HtmlTree() {
  Block* block = blocks_.next;
  while (block != &blocks_) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
}

void* HtmlTree::allocate(void* tree, std::size_t size) {
  auto* self = static_cast<HtmlTree*>(tree);
  void* memory = std::malloc(kHeader + size);
  // The parser cannot take a failed allocation, and no exception may pass through it.
  if (memory == nullptr) std::abort();
  auto* block = static_cast<Block*>(memory);
  block->previous = self->blocks_.previous;
  block->next = &self->blocks_;
  self->blocks_.previous->next = block;
  self->blocks_.previous = block;
  return static_cast<char*>(memory) + kHeader;
}

void HtmlTree::release(void*, void* pointer) {
  if (pointer == nullptr) return;
  auto* block = reinterpret_cast<Block*>(static_cast<char*>(pointer) - kHeader);
  block->previous->next = block->next;
  block->next->previous = block->previous;
  std::free(block);
}

std::string_view tag_name(const GumboElement& element) {
  if (element.tag == GUMBO_TAG_UNKNOWN) return {};
  return gumbo_normalized_tagname(element.tag);
}

}  // namespace zarno::server

namespace zarno::server {
namespace {

bool is_tag_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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
  std::vector<std::string> open;
  std::size_t deepest = 0;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    ++at;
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
      if (match != open.rend()) open.erase(std::next(match).base(), open.end());
      continue;
    }
    if (kVoid.contains(name)) continue;
    if (kRawText.contains(name)) {
      const auto end = html.find("</", at);
      if (end == std::string_view::npos) break;
      at = end;
      continue;
    }
    if (!open.empty() && open.back() == "p" && name != "span" && name != "b" && name != "i" &&
        name != "a" && name != "font" && name != "em" && name != "strong") {
      open.pop_back();
    }
    if (kSiblings.contains(name)) {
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
