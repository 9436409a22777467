/*
 * Runs the Gumbo parser with an allocator that puts a header before each block and links the
 * headers in a ring around a sentinel. Tearing down the tree is then a plain pass over the ring,
 * and the parser's own destroy call is not used.
 */
#include "server/src/normalize/html_tree.hpp"

#include <cstdlib>

namespace zarno::server {
namespace {

// The block header keeps every allocation aligned as malloc's own would be.
constexpr std::size_t kHeader = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

}  // namespace

HtmlTree::HtmlTree(std::string_view html, Mode mode) : options_(kGumboDefaultOptions) {
  // The links must fit in the header, or they would run into the parser's memory.
  static_assert(sizeof(Block) <= kHeader);
  options_.allocator = &HtmlTree::allocate;
  options_.deallocator = &HtmlTree::release;
  // The allocator finds its ring through this pointer, so the object must stay where it was built.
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
  // Steps back over the header that allocate put before the pointer. Thanks to the sentinel,
  // neither neighbour is null, even for the last block.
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
