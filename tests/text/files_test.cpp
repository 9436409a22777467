/*
 * Checks the small texts shown for attachments, senders and counts, each test running a table of
 * inputs against exact results. The tables for kind and badge pair a content type with an optional
 * file name, because the two functions weigh them differently: file_kind looks at the type first,
 * file_badge at the extension first. The remaining tables cover file names made fit for a folder,
 * sizes, initials and request counts, with the limits of their number types among them.
 */
#include "src/text/files.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/text/labels.hpp"

namespace zarno::text {
namespace {

struct FileCase {
  std::string content_type;
  std::optional<std::string> name;
};

TEST(FileKind, TrustsTheTypeBeforeTheExtension) {
  // A telling type wins over the name: application/zip with report.pdf is an archive. For
  // application/octet-stream the extension decides, in any case, and a name without a dot is
  // looked up whole, so "zip" is an archive and "README" is other.
  const std::pair<FileCase, FileKind> cases[] = {
      {{"IMAGE/PNG", "a.zip"}, FileKind::image},
      {{"application/octet-stream", "notes.MD"}, FileKind::document},
      {{"application/octet-stream", "backup.tar.gz"}, FileKind::archive},
      {{"application/octet-stream", "README"}, FileKind::other},
      {{"application/octet-stream", "zip"}, FileKind::archive},
      {{"application/octet-stream", std::nullopt}, FileKind::other},
      {{"application/pdf", std::nullopt}, FileKind::document},
      {{"application/zip", "report.pdf"}, FileKind::archive},
      {{"application/x-tar", std::nullopt}, FileKind::archive},
      {{"text/plain", "photo.png"}, FileKind::document},
      {{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", std::nullopt},
       FileKind::document},
      {{"application/x-rar-compressed", std::nullopt}, FileKind::archive},
      {{"Image/png", std::nullopt}, FileKind::image},
  };
  for (const auto& [file, kind] : cases) {
    EXPECT_EQ(file_kind(file.content_type, file.name), kind) << file.content_type;
  }
  EXPECT_EQ(file_kind_word(FileKind::archive), "archive");
}

TEST(FileBadge, ShowsAShortExtensionElseTheType) {
  // An extension may have up to four UTF-16 units: "jpeg" fits, "gzip2" has five and gives way to
  // the type. The limit applies before upper-casing, which can lengthen the text, as ß becomes SS.
  // Unlike file_kind, the type is matched with its case, so "Image/png" gives FILE.
  const std::pair<FileCase, std::string> cases[] = {
      {{"application/pdf", "photo.jpeg"}, "JPEG"},
      {{"application/pdf", "page.html"}, "HTML"},
      {{"application/pdf", "archive.gzip2"}, "PDF"},
      {{"application/pdf", "ends."}, "PDF"},
      {{"image/png", "noext"}, "IMG"},
      {{"Image/png", std::nullopt}, "FILE"},
      {{"text/plain", "straße.ß"}, "SS"},
      // A character beyond the Basic Multilingual Plane counts as two units.
      {{"text/plain", "x.a\U0001F600b"}, "A\U0001F600B"},
      {{"text/plain", "x.ab\U0001F600b"}, "FILE"},
  };
  for (const auto& [file, badge] : cases) {
    EXPECT_EQ(file_badge(file.content_type, file.name), badge) << file.name.value_or("");
  }
}

TEST(SafeFilename, CannotLeaveTheFolder) {
  // Leading dots go, and each slash, backslash or control character becomes an underscore:
  // "../secret/x" loses its two dots and ends as "_secret_x". If nothing remains, the name is
  // "attachment". Dots and blanks at the end stay. The explicit length 10 keeps the zero byte in
  // the string, which would otherwise end after "a".
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"../secret/x", "_secret_x"},
      {"...", "attachment"},
      {std::nullopt, "attachment"},
      {"a\\b.txt", "a_b.txt"},
      {".profile", "profile"},
      {"", "attachment"},
      {"report. ", "report. "},
      {"/etc/passwd", "_etc_passwd"},
      {std::string("a\0.exe.txt", 10), "a_.exe.txt"},
      {"../../evil\n\x1b[2J\x7f.sh", "_.._evil__[2J_.sh"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(safe_filename(name), safe) << safe;
}

TEST(FileSize, StepsUpAtEachBinaryUnitAndRoundsHalvesUp) {
  // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in KB
  // and rounds up to 1024. 1535 / 1024 is just under 1.5 and gives 1, while 1536 / 1024 is exactly
  // 1.5 and gives 2. MB is the largest unit, and negative sizes show as zero.
  const std::pair<std::int64_t, std::string> cases[] = {
      {-5, "0 B"},
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1535, "1 KB"},
      {1536, "2 KB"},
      {1048575, "1024 KB"},
      {1048576, "1.0 MB"},
      {1572864, "1.5 MB"},
      {5LL << 30, "5120.0 MB"},
      {std::numeric_limits<std::int64_t>::max(), "8796093022208.0 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(file_size(bytes), text) << bytes;
}

TEST(Initials, TakeTheFirstLettersOfTwoWords) {
  // Punctuation parts words just as blanks do, so "anne-marie" already supplies both letters.
  // Digits count as letters, and a name with neither gives a question mark.
  const std::pair<std::string, std::string> cases[] = {
      {"blue sky", "BS"},
      {"north.star", "NS"},
      {"anne-marie louise smith", "AM"},
      {"__", "?"},
      {"", "?"},
      {"\u00E9mile", "\u00C9"},
      {"\u00DFara", "SS"},
      {"ann@example.org", "AE"},
      {"  7 dwarfs", "7D"},
      {"\u3000x\u00A0y", "XY"},
  };
  for (const auto& [name, letters] : cases) EXPECT_EQ(initials(name), letters) << name;
}

TEST(RequestsWords, GroupsDigitsAndAgreesInNumber) {
  // The last count is the largest 64-bit value, which a signed type could not hold.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0 requests"},
      {1, "1 request"},
      {999, "999 requests"},
      {1234, "1,234 requests"},
      {1000000, "1,000,000 requests"},
      {18446744073709551615u, "18,446,744,073,709,551,615 requests"},
  };
  for (const auto& [count, words] : cases) EXPECT_EQ(requests_words(count), words);
}

}  // namespace
}  // namespace zarno::text
