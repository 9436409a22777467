/*
 * Extracts a PDF's text through poppler, giving either the text of every page or an error, never a
 * partial text.
 */
#include "server/src/api/pdf_text.hpp"

#include <limits>
#include <memory>

#include <poppler-document.h>
#include <poppler-page.h>

namespace zarno::server::api {

Result<std::string> pdf_text(std::string_view bytes) {
  // Poppler takes the length as an int, so a larger size would be cut to a wrong one by the cast
  // below.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return fail("the file is too large");
  }
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!document) return fail("the file is not a readable PDF");
  if (document->is_locked()) return fail("the file is locked by a password");
  std::string text;
  for (int index = 0; index < document->pages(); ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) return fail(std::format("page {} cannot be read", index + 1));
    const auto utf8 = page->text().to_utf8();
    // Leading pages without text add no newline, but later ones do: "a", "", "b" gives "a\n\nb".
    if (!text.empty()) text += '\n';
    text.append(utf8.data(), utf8.size());
  }
  return text;
}

}  // namespace zarno::server::api
