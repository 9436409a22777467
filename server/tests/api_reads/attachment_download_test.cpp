#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/src/api/attachments.hpp"
#include "server/tests/api_reads/reads_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::received;
using testing::ServedWorkspace;

TEST(DownloadDisposition, KeepsAsciiNamesAndEncodesOthers) {
  const std::pair<std::optional<std::string>, std::string_view> cases[] = {
      {std::nullopt, "attachment"},
      {"report.pdf", R"(attachment; filename="report.pdf")"},
      {"a\"b\\c.txt", R"(attachment; filename="a_b_c.txt")"},
      {"", R"(attachment; filename="")"},
      {"résumé.pdf", R"(attachment; filename="r_sum_.pdf"; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf)"},
      {"naïve doc.txt",
       R"(attachment; filename="na_ve doc.txt"; filename*=UTF-8''na%C3%AFve%20doc.txt)"},
      {"\xF0\x9F\x93\x8E.png",
       R"(attachment; filename="_.png"; filename*=UTF-8''%F0%9F%93%8E.png)"},
  };
  for (const auto& [name, disposition] : cases) {
    EXPECT_EQ(download_disposition(name), disposition) << name.value_or("(none)");
  }
}

TEST(AttachmentResponse, FallsBackToOctetStreamForAnUnsafeContentType) {
  const Attachment row{.part_id = "1", .content_type = "text/plain", .disposition = "inline"};
  for (const auto& [type, announced] :
       {std::pair{"text/plain; charset=utf-8", "text/plain; charset=utf-8"},
        std::pair{"text/plain\r\nx: y", "application/octet-stream"},
        std::pair{"text/\x7F", "application/octet-stream"}}) {
    const auto response = attachment_response("abc", row, type);
    EXPECT_EQ(response.headers().get("content-type"), announced);
    EXPECT_EQ(response.headers().get("x-content-type-options"), "nosniff");
  }
}

TEST(FindAttachment, MatchesThePartIdAsText) {
  std::vector<Attachment> rows{{.part_id = "1"}, {.part_id = "2"}, {.part_id = "10"}};
  EXPECT_EQ(find_attachment(rows, "10")->part_id, "10");
  EXPECT_EQ(find_attachment(rows, "02"), std::nullopt);
}

class AttachmentDownload : public ::testing::Test {
 protected:
  AttachmentDownload() {
    auto message = received("cv@example.org", "t1", 100);
    message.attachments = {
        {.part_id = "2",
         .filename = "Résumé final.pdf",
         .content_type = "application/pdf",
         .size = 5,
         .disposition = "attachment"},
        {.part_id = "3", .content_type = "image/png", .size = 5, .disposition = "attachment"}};
    served_.store({message});
    const std::string bytes = "%PDF-";
    must(served_.open().retain_attachment("cv@example.org", "2",
                                          std::as_bytes(std::span(bytes.data(), bytes.size()))));
  }

  ServedWorkspace served_;
};

TEST_F(AttachmentDownload, RetainedBytesDownloadUnderTheirFileName) {
  const auto answer = served_.get("/messages/cv%40example.org/attachments/2");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body, "%PDF-");
  EXPECT_EQ(answer.content_type, "application/pdf");
  EXPECT_EQ(
      answer.disposition,
      R"(attachment; filename="R_sum_ final.pdf"; filename*=UTF-8''R%C3%A9sum%C3%A9%20final.pdf)");
}

TEST_F(AttachmentDownload, RefusesUnknownPartsAndMessages) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/messages/cv%40example.org/attachments/%2B2", R"(unknown part_id "+2")"},
      {"/messages/cv%40example.org/attachments/2a", R"(unknown part_id "2a")"},
      {"/messages/cv%40example.org/attachments/4294967296", R"(unknown part_id "4294967296")"},
      {"/messages/cv%40example.org/attachments/9", R"(unknown part_id "9")"},
      {"/messages/none/attachments/2", R"(unknown message_id "none")"},
  };
  for (const auto& [path, error] : cases) {
    const auto answer = served_.get(path);
    EXPECT_EQ(answer.status, 404) << path;
    EXPECT_EQ(answer.json().as_object().at("error").as_string(), error);
  }
  const auto missing = served_.get("/messages/cv%40example.org/attachments/3");
  EXPECT_EQ(missing.status, 503);
  EXPECT_EQ(missing.json().as_object().at("code").as_string(), "content_unavailable");
}

}  // namespace
}  // namespace zarno::server::api
