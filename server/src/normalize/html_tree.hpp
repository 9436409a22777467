#pragma once

// Internal to the normaliser: included only by its .cpp files.

#include <cstddef>
#include <string_view>

#include <gumbo.h>

namespace zarno::server {

// A parsed HTML tree. Every allocation of the parser comes from this value's own list and is
// released with it in one loop, so that no tree, however deep, is freed by recursion. Owns the
// tree; used by one thread.
class HtmlTree {
 public:
  // Parses a fragment in the context of a body element, or a whole document.
  enum class Mode { fragment, document };

  HtmlTree(std::string_view html, Mode mode);
  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;
  ~HtmlTree();

  // The html element, whose children are the parsed content; null when the parser gave up.
  const GumboNode* root() const { return output_ != nullptr ? output_->root : nullptr; }

 private:
  struct Block {
    Block* previous;
    Block* next;
  };
  static void* allocate(void* tree, std::size_t size);
  static void release(void* tree, void* pointer);

  alignas(std::max_align_t) Block blocks_{&blocks_, &blocks_};
  GumboOptions options_;
  GumboOutput* output_ = nullptr;
};

// The element's tag name in lower case; empty for a tag that the parser does not know.
std::string_view tag_name(const GumboElement& element);

}  // namespace zarno::server
