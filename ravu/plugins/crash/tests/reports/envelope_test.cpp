/*
 * Pins down the texts that crash reports put on disk and on the wire, from the choice of the
 * events URL to the exact JSON of an envelope. The inputs are mostly fixed values, so a changed
 * key, order or redaction shows up as a plain difference. The module test also looks at the
 * running test program itself, and so depends on its file name and on how it was linked.
 */
#include "ravu/plugins/crash/src/envelope.hpp"

#include <gtest/gtest.h>

#include "ravu/plugins/crash/src/native_crash.hpp"

namespace ravu::plugins::crash {
namespace {

TEST(Destination, OnlyHttpsOrLoopbackHttpWithAKeyReports) {
  struct Case {
    std::optional<std::string> endpoint, key;
    std::optional<std::string> events;
  };
  const Case cases[] = {
      {"https://crash.example//", "k", "https://crash.example/v1/events"},
      {"https://", "k", std::nullopt},
      {"HTTPS://crash.example", "k", std::nullopt},
      {"http://127.0.0.1:8080", "k", "http://127.0.0.1:8080/v1/events"},
      {"http://localhost", "k", "http://localhost/v1/events"},
      {"http://localhostx", "k", std::nullopt},
      {"http://crash.example", "k", std::nullopt},
      {"https://crash.example", "", std::nullopt},
      {std::nullopt, "k", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = destination({.endpoint = c.endpoint, .ingest_key = c.key, .channel = {}});
    EXPECT_EQ(got ? std::optional(got->events_url) : std::nullopt, c.events)
        << c.endpoint.value_or("(none)");
  }
}

TEST(ReportMessage, UrlPathsAndSecretsAreRedactedAndTheTextIsCut) {
  // The host stays readable while path and query go together; a URL without a path is left as it
  // is.
  EXPECT_EQ(report_message("GET https://api.example/v1/users?id=3 failed"),
            "GET https://api.example/[redacted] failed");
  EXPECT_EQ(report_message("see https://api.example now"), "see https://api.example now");
  // The user's directory is replaced but the rest of the path is kept, so "/x" survives.
  EXPECT_EQ(report_message("mail ann@example.org from /home/ann/x"),
            "mail [redacted] from [redacted]/x");
  std::string words;
  while (words.size() < 2000) words += "ab ";
  // The loop stops at 667 * 3 = 2001 bytes, well over the limit of 1024.
  EXPECT_EQ(report_message(words).size(), 1024u);
  std::string before;
  for (int i = 0; i < 341; ++i) before += "ab ";  // 1023 bytes: the limit falls inside "é"
  // "é" takes two bytes in UTF-8, so the text has 1025. Cutting at 1024 would leave half a
  // character, so the whole of it is dropped and 1023 remain.
  const auto cut = report_message(before + "é");
  EXPECT_EQ(cut.size(), 1023u);
}

TEST(Events, RecordFieldsAreNamedByTheirKind) {
  // The null in third place leaves no key behind, and the 12 after it still becomes duration_ms:
  // names go by position, not by the count of values present.
  auto http = event({"http", json::Array{"GET", "host", nullptr, 12}});
  EXPECT_EQ(http.name, "GET");
  EXPECT_EQ(json::write(http.detail), R"({"method":"GET","host":"host","duration_ms":12})");
  auto hang = event({"ui-hang", {}});
  EXPECT_EQ(hang.name, "");
  EXPECT_TRUE(hang.detail.empty());
  // A kind without field names of its own gets f0, f1 and so on, and a nested array is turned into
  // its JSON text.
  auto other = event({"custom", json::Array{1, json::Array{2, 3}}});
  EXPECT_EQ(json::write(other.detail), R"({"f0":1,"f1":"[2,3]"})");
  EXPECT_EQ(event({"batch", json::Array{20}}).name, "");
}

TEST(Envelope, WithoutAFlightImageItCarriesTheIdentityInItsFixedOrder) {
  Identity identity;
  identity.build.app_id = "com.zarno";
  identity.build.app_version = "1.0.0";
  identity.env.os_version = "6.1";
  // Written as 16 hex digits with leading zeros, a text, while the frame addresses below are JSON
  // numbers.
  identity.boot_id = 0xab;
  auto envelope = build_envelope(identity, "ui_hang", "", "", std::nullopt);
  // 0x1010 lies 0x10 = 16 bytes into the module at 0x1000, which is first in the list and so
  // in_app. 0x5000 = 20480 is outside its 0x100 bytes and gets nulls. The envelope's own modules
  // aren't set, so that list is empty.
  envelope.frames = frames(std::vector<std::uint64_t>{0x1010, 0x5000},
                           std::vector<ModuleImage>{{"beef", "zarno", 0x1000, 0x100}});
  EXPECT_EQ(write(envelope),
            R"({"schema_version":1,"boot_id":"00000000000000ab","kind":"ui_hang",)"
            R"("signal_or_code":"","fault_class":"","message":"",)"
            R"("build":{"app_id":"com.zarno","app_version":"1.0.0","build_number":"",)"
            R"("app_git_sha":"","ravu_git_sha":"","channel":""},)"
            R"("env":{"os":"linux","os_version":"6.1","arch":"x86_64","display_backend":"",)"
            R"("toolkit_version":""},)"
            R"("window":{"width_px":0,"height_px":0,"scale_factor":1.0,"scheme":"",)"
            R"("form_factor":"desktop","lifecycle":"","uptime_ms":0,"rss_mib":null},)"
            R"("modules":[],"frames":[)"
            R"({"ip":4112,"module_build_id":"beef","relative_pc":16,"symbol":null,"file":null,)"
            R"("line":null,"in_app":true,"inlined":false},)"
            R"({"ip":20480,"module_build_id":null,"relative_pc":null,"symbol":null,"file":null,)"
            R"("line":null,"in_app":false,"inlined":false}],)"
            R"("events":[],"tags":{},"repeat_count":1})");
}

TEST(Modules, TheListReadsBackWholeOrNotAtAll) {
  const std::vector<ModuleImage> modules{{"ab", "zarno", 4096, 8192}, {"", "libc.so.6", 1, 2}};
  EXPECT_EQ(read_modules(write_modules(modules)), modules);
  // The entry lacks "size", and one incomplete entry empties the whole list.
  EXPECT_TRUE(read_modules(R"([{"build_id":"ab","name":"x","base_addr":1}])").empty());
  EXPECT_TRUE(read_modules("nope").empty());
  const auto loaded = loaded_modules();
  ASSERT_FALSE(loaded.empty());
  // The loader gives the program no name, so this also covers the fallback through /proc/self/exe.
  // Renaming the test binary breaks it.
  EXPECT_EQ(loaded.front().name, "ravu_plugin_crash_reports_test");
  // 40 hex digits stand for a 20-byte id.
  EXPECT_EQ(loaded.front().build_id.size(), 40u) << "the program is linked with a build id";
}

TEST(FaultClass, AddressesAreClassedOnlyForMemoryFaults) {
  // Both sides of each boundary: 0xFFF and 0x1000 around the first page, then the last lower-half
  // address, the two ends of the non-canonical gap and the first upper-half address.
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {0x0, "null"},
      {0xFFF, "near_null"},
      {0x1000, "mapped"},
      {0x00007FFFFFFFFFFF, "mapped"},
      {0x0000800000000000, "non_canonical"},
      {0xFFFF7FFFFFFFFFFF, "non_canonical"},
      {0xFFFF800000000000, "mapped"},
  };
  // On Linux 11 is SIGSEGV and 4 is SIGILL, which gets no class even at address 0.
  for (auto [address, expected] : cases) EXPECT_EQ(fault_class(11, address), expected) << address;
  EXPECT_EQ(fault_class(4, 0), "");
}

}  // namespace
}  // namespace ravu::plugins::crash
