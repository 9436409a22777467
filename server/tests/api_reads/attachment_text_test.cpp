/*
 * Checks how the content route turns an attachment into something readable. The fixture stores one
 * message with five parts and their bytes, and content() requests a part with an optional query.
 * PDFs and plain text come back as pages of text, images as base64, and a file of another type as
 * a sentence that names it. The paging function is also called directly, since its offsets count
 * characters and not bytes.
 */
#include "server/src/api/attachment_text.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/tests/api_reads/reads_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::received;
using testing::ServedWorkspace;

// A one-page PDF that shows the line of text, with a cross-reference table that points at each
// of its objects.
std::string one_page_pdf(std::string_view line) {
  // The line is put between parentheses unescaped, so it must not hold a backslash or an
  // unbalanced parenthesis.
  const auto stream = std::format("BT /F1 12 Tf 72 720 Td ({}) Tj ET", line);
  // An object's number is its position plus one, and references such as "4 0 R" rely on it, so the
  // order is fixed.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      std::format("<< /Length {} >>\nstream\n{}\nendstream", stream.size(), stream),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    // Taken before the object is appended, so it is the byte where the object starts: 9 for the
    // first, right after the header line.
    offsets.push_back(pdf.size());
    pdf += std::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const auto xref = pdf.size();
  // The count includes the free entry 0, so five objects give 6.
  pdf += std::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
  // An entry has to be exactly 20 bytes, which is why a space precedes the line break: 10 + 1 + 5
  // + 1 + 1 + 1 + 1.
  for (auto offset : offsets) pdf += std::format("{:010} 00000 n \n", offset);
  pdf += std::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                     offsets.size() + 1, xref);
  return pdf;
}

TEST(TextPage, CutsByScalarValuesAndSaysWhereTheNextPageStarts) {
  using Page = std::pair<std::string, std::optional<std::uint64_t>>;
  // "é" is two bytes but counts as one, so the first page is "hé" and the next starts at 2. A page
  // that ends exactly at the end of the text has no next offset, and a start past the end gives an
  // empty page, not an error.
  EXPECT_EQ(text_page("héllo", 0, 2), (Page{"hé", 2}));
  EXPECT_EQ(text_page("héllo", 2, 3), (Page{"llo", std::nullopt}));
  EXPECT_EQ(text_page("héllo", 2, 2), (Page{"ll", 4}));
  EXPECT_EQ(text_page("héllo", 9, 2), (Page{"", std::nullopt}));
}

class AttachmentText : public ::testing::Test {
 protected:
  AttachmentText() {
    auto message = received("files@example.org", "t1", 100);
    for (const auto& [part, name, type, bytes] : kParts) {
      message.attachments.push_back(
          {.part_id = part,
           .filename = name.empty() ? std::nullopt : std::optional<std::string>(name),
           .content_type = type,
           .size = bytes.size(),
           .disposition = "attachment"});
    }
    served_.store({message});
    auto bucket = served_.open();
    for (const auto& [part, name, type, bytes] : kParts) {
      must(bucket.retain_attachment("files@example.org", part,
                                    std::as_bytes(std::span(bytes.data(), bytes.size()))));
    }
  }

  // The query is appended as it stands, so it must bring its own question mark.
  testing::Answer content(std::string_view part, std::string_view query = "") {
    return served_.get(
        std::format("/messages/files%40example.org/attachments/{}/content{}", part, query));
  }

  struct Part {
    std::string part;
    // Empty means that the attachment has no filename; the route then calls it "attachment".
    std::string name;
    std::string type;
    std::string bytes;
  };
  const std::vector<Part> kParts = {
      {"1", "report.pdf", "application/pdf", one_page_pdf("Quarterly figures")},
      {"2", "broken.pdf", "application/pdf", "%PDF-1.4\nnot really"},
      {"3", "", "Text/Plain; charset=ISO-8859-1", "caf\xE9 au lait"},
      {"4", "dot.png", "image/png", "\x89PNG"},
      {"5", "data.bin", "application/octet-stream", "xyz"},
  };
  ServedWorkspace served_;
};

TEST_F(AttachmentText, PdfTextIsReadAndABrokenPdfIsRefused) {
  const auto answer = content("1");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(served_.validate("/messages/{message_id}/attachments/{part_id}/content", answer),
            "valid");
  const auto page = answer.json().as_object();
  EXPECT_EQ(page.at("kind").as_string(), "text");
  EXPECT_NE(std::string_view(page.at("text").as_string()).find("Quarterly figures"),
            std::string_view::npos);
  EXPECT_TRUE(page.at("next_offset").is_null());

  const auto broken = content("2");
  EXPECT_EQ(broken.status, 400);
  // Just the start of the message is fixed; what follows the colon is left open.
  EXPECT_TRUE(std::string_view(broken.json().as_object().at("error").as_string())
                  .starts_with("Zarno could not read the text in broken.pdf: "))
      << broken.body;
}

TEST_F(AttachmentText, TextIsPagedAsUtf8UnderItsBareMediaType) {
  // The characters are c, a, f, the byte E9, a space and so on, so offset 2 with limit 3 gives f,
  // the replacement character and the space, and the next page starts at 5. The declared
  // ISO-8859-1 does not change the decoding: E9 alone is not valid UTF-8.
  const auto answer = content("3", "?offset=2&limit=3");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto page = answer.json().as_object();
  EXPECT_EQ(page.at("filename").as_string(), "attachment");
  EXPECT_EQ(page.at("content_type").as_string(), "text/plain");
  EXPECT_EQ(page.at("text").as_string(), "f\uFFFD ");
  EXPECT_EQ(page.at("next_offset").as_int64(), 5);
  // The two values just outside the accepted range. They parse as numbers, so the refusal is JSON,
  // unlike the ones below.
  for (std::string_view limit : {"0", "131073"}) {
    const auto refused = content("3", std::format("?limit={}", limit));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json().as_object().at("error").as_string(),
              "limit must be between 1 and 131072");
  }
  // A query string that does not read is the framework's plain-text refusal, as on other routes.
  for (const auto& [query, reason] : {
           std::pair{"?offset=-1", "offset must be an unsigned integer"},
           std::pair{"?limit=x", "limit must be an unsigned integer"},
           std::pair{"?offset=1&offset=2", R"(the key "offset" is repeated)"},
       }) {
    const auto refused = content("3", query);
    EXPECT_EQ(refused.status, 400) << query;
    EXPECT_TRUE(refused.content_type.starts_with("text/plain")) << query;
    EXPECT_EQ(refused.body, std::format("Failed to deserialize query string: {}", reason));
  }
}

TEST_F(AttachmentText, ImagesComeAsBase64AndOtherFilesAreNamed) {
  const auto image = content("4");
  ASSERT_EQ(image.status, 200) << image.body;
  EXPECT_EQ(served_.validate("/messages/{message_id}/attachments/{part_id}/content", image),
            "valid");
  EXPECT_EQ(json::write(image.json().as_object().at("image")),
            R"({"$image":{"mime":"image/png","data":"iVBORw=="}})");
  // An unreadable type is not an error: the answer is a 200 whose message uses the stored type and
  // file name.
  const auto other = content("5");
  ASSERT_EQ(other.status, 200) << other.body;
  EXPECT_EQ(other.json().as_object().at("message").as_string(),
            "Zarno cannot read application/octet-stream files. The person can open data.bin in "
            "Zarno.");
}

}  // namespace
}  // namespace zarno::server::api
