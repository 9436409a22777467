/*
 * Checks attachment downloads, first through the helpers that build the headers and find a part,
 * then through the routes. One fixture keeps a part's bytes in the workspace, so the download is
 * answered from there. The other stores messages without bytes and supplies a mock provider, so
 * the part has to be cut out of the raw message fetched by its provider_ref. In both, the stored
 * attachment rows decide which part ids are known before bytes are looked for.
 */
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/src/api/attachments.hpp"
#include "server/src/provider/mock_provider.hpp"
#include "server/tests/api_reads/reads_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::received;
using testing::ServedWorkspace;

TEST(DownloadDisposition, KeepsAsciiNamesAndEncodesOthers) {
  // A quote or backslash becomes an underscore, and so does a whole non-ASCII character whatever
  // its length: "é" is two bytes and the emoji four, yet both give one "_". The second,
  // percent-encoded name appears just where the name has non-ASCII characters, so "a_b_c.txt"
  // comes without it. An absent name and an empty one stay distinct.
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
  // The type passed in wins over the row's: the first case announces the charset, which the row
  // lacks. A line break in the value would end the header and let "x: y" pass as another one, and
  // 0x7F is a control character, so both fall back.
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
  // "10" must not stop at "1", and "02" must not be read as the number 2.
  EXPECT_EQ(find_attachment(rows, "10")->part_id, "10");
  EXPECT_EQ(find_attachment(rows, "02"), std::nullopt);
}

class AttachmentDownload : public ::testing::Test {
 protected:
  AttachmentDownload() {
    auto message = received("cv@example.org", "t1", 100);
    message.provider_ref = provider::Imap{"INBOX", 4, 1};
    message.attachments = {
        {.part_id = "2",
         .filename = "Résumé final.pdf",
         .content_type = "application/pdf",
         .size = 5,
         .disposition = "attachment"},
        {.part_id = "3", .content_type = "image/png", .size = 5, .disposition = "attachment"}};
    served_.store({message});
    // The span does not own its bytes, so they need a named string that outlives the call. Part 3
    // gets no bytes.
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
  // Part ids are not parsed as numbers: "%2B2" arrives as "+2" and does not find part 2, nor does
  // "2a". 4294967296 is 2^32, which would wrap to 0 in 32 bits, but is reported back as sent.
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
}

constexpr std::string_view kFetched =
    "From: ann@example.org\r\nSubject: Figures\r\nMessage-ID: <fetched@example.org>\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nSee the figures.\r\n"
    "--b\r\nContent-Type: text/csv; name=\"figures.csv\"\r\n"
    "Content-Disposition: attachment; filename=\"figures.csv\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nYSxiCjEsMgo=\r\n--b--\r\n";

// A message whose parts nest deeper than any message is read.
std::string too_deep() {
  std::string raw = "Subject: deep\r\nMIME-Version: 1.0\r\n";
  // Each level's boundary line opens a part whose headers are the next level's Content-Type, so
  // the 80 levels nest instead of standing side by side. The level number keeps the boundaries
  // distinct, and none is closed.
  for (int level = 0; level < 80; ++level) {
    raw += std::format("Content-Type: multipart/mixed; boundary=\"b{0}\"\r\n\r\n--b{0}\r\n", level);
  }
  return raw + "Content-Type: text/plain\r\n\r\nbottom\r\n";
}

// Messages whose attachment bytes the copy does not keep, at a mock provider that holds them.
class ProviderAttachment : public ::testing::Test {
 protected:
  ProviderAttachment() {
    auto bucket = served_.open();
    must(bucket.upsert_account({.name = "a", .email = "me@example.org", .host = "localhost"}));
    // One message for each outcome: a readable one, one nested too deep, one whose account will
    // not exist, and one without a provider handle.
    const std::pair<std::string, std::optional<provider::ProviderRef>> messages[] = {
        {"fetched@example.org", kFetchedRef},
        {"deep@example.org", kDeepRef},
        {"orphan@example.org", provider::Imap{"INBOX", 9, 1}},
        {"unfiled@example.org", std::nullopt}};
    for (const auto& [id, handle] : messages) {
      auto message = received(id, id, 100);
      message.provider_ref = handle;
      if (id == "orphan@example.org") message.account = "gone";
      // The stored type differs from the text/csv in kFetched on purpose of the comparison below,
      // and part 5 is listed here but absent from the raw message.
      message.attachments = {
          {.part_id = "2", .filename = "figures.csv", .content_type = "text/plain", .size = 8},
          {.part_id = "5", .content_type = "text/plain", .size = 1}};
      must(bucket.upsert_pulled(message));
    }
  }

  // Shared by the stored messages and the mock provider, which must agree on the handle for the
  // fetch to find its message. Being static, they are usable in the lambda below without a
  // capture.
  static inline const provider::ProviderRef kFetchedRef = provider::Imap{"INBOX", 7, 1};
  static inline const provider::ProviderRef kDeepRef = provider::Imap{"INBOX", 8, 1};

  ServedWorkspace served_{[](const AccountRecord&) -> Result<std::shared_ptr<provider::Provider>> {
    return std::make_shared<provider::MockProvider>(
        std::vector<provider::RawMessage>{
            {.metadata = {.provider_ref = kFetchedRef}, .raw = std::string(kFetched)},
            {.metadata = {.provider_ref = kDeepRef}, .raw = too_deep()}},
        provider::SyncCursor{});
  }};
};

TEST_F(ProviderAttachment, IsCutFromTheFetchedMessageUnderThePartsOwnTypeAndNotKept) {
  const auto answer = served_.get("/messages/fetched%40example.org/attachments/2");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body, "a,b\n1,2\n");
  EXPECT_EQ(answer.content_type, "text/csv");
  EXPECT_EQ(answer.disposition, R"(attachment; filename="figures.csv")");
  EXPECT_EQ(must(served_.open().retained_attachment("fetched@example.org", "2")), std::nullopt);

  // Nothing was kept by the download, so this route has to get the bytes from the provider as
  // well.
  const auto page = served_.get("/messages/fetched%40example.org/attachments/2/content");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.json().at("text"), "a,b\n1,2\n");
}

TEST_F(ProviderAttachment, RefusesWhatItCannotReadOrReach) {
  // Part 5 passes the stored rows and fails in the fetched message, hence the unquoted id, unlike
  // the refusal of an unlisted part. The unfiled message is stored, but without a handle it is
  // answered as unknown.
  const std::tuple<std::string_view, int, std::string_view> cases[] = {
      {"/messages/deep%40example.org/attachments/2", 400, "could not parse fetched message"},
      {"/messages/fetched%40example.org/attachments/5", 404, "unknown part_id 5"},
      {"/messages/orphan%40example.org/attachments/2", 500,
       R"(stored provider handle has no account "gone")"},
      {"/messages/unfiled%40example.org/attachments/2", 404,
       R"(unknown message_id "unfiled@example.org")"},
  };
  for (const auto& [path, status, error] : cases) {
    const auto answer = served_.get(path);
    EXPECT_EQ(answer.status, status) << path;
    EXPECT_EQ(answer.json().as_object().at("error").as_string(), error) << path;
  }
}

}  // namespace
}  // namespace zarno::server::api
