// Feeds arbitrary bytes to the HTML sanitiser and the CSS filter, and checks what must always
// hold: parsed again, the sanitised HTML has no element that runs script or embeds another
// document, and no event handler.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/src/normalize/html_sanitizer.hpp"
#include "server/src/normalize/html_tree.hpp"
#include "server/src/normalize/safe_css.hpp"

namespace {

bool is_hazardous(std::string_view html) {
  using namespace zarno::server;
  const HtmlTree tree(html, HtmlTree::Mode::fragment);
  std::vector<const GumboNode*> pending{tree.root()};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr || node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& element = node->v.element;
    switch (element.tag) {
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_IFRAME:
      case GUMBO_TAG_OBJECT:
      case GUMBO_TAG_EMBED:
      case GUMBO_TAG_BASE:
      case GUMBO_TAG_META:
      case GUMBO_TAG_LINK:
      case GUMBO_TAG_FORM: return true;
      default: break;
    }
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
      if (std::string_view(attribute->name).starts_with("on")) return true;
    }
    for (unsigned i = 0; i < element.children.length; ++i) {
      pending.push_back(static_cast<const GumboNode*>(element.children.data[i]));
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarno::server;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto inbound = sanitize_html(input); inbound && is_hazardous(inbound->html)) {
    __builtin_trap();
  }
  const std::string outbound = sanitize_outbound_html(input);
  if (is_hazardous(outbound)) __builtin_trap();
  if (strip_external_css(input).size() > kCssSizeLimit) __builtin_trap();
  return 0;
}
