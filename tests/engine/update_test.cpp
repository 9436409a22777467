/*
 * These tests cover the update check from version parsing to the notice. notice_for runs the real
 * check on a runtime with a scripted answer in place of the network and returns the text that the
 * check showed, or nothing. The running version is 1.0.19 throughout, so each answer is judged
 * against it.
 */
#include "src/engine/update.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"

namespace zarno::update {
namespace {

// Outer whitespace, leading zeros and a plus sign before a number are accepted, while a space
// inside is not. The largest 64-bit value parses, and one more is refused, not wrapped round.
TEST(Update, OnlyPlainVersionsOfThreeNumbersParse) {
  const struct {
    std::string_view text;
    std::optional<Version> version;
  } cases[] = {
      {"1.2.3", Version{1, 2, 3}},
      {" 01.2.3\n", Version{1, 2, 3}},
      {"+1.2.+3", Version{1, 2, 3}},
      {"18446744073709551615.0.0", Version{18446744073709551615u, 0, 0}},
      {"18446744073709551616.0.0", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"1.2.3+build", std::nullopt},
      {"1. 2.3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"+.2.3", std::nullopt},
      {"1..3", std::nullopt},
  };
  for (const auto& [text, version] : cases) EXPECT_EQ(parse_semver(text), version) << text;
}

// The notice that a check shows for a manifest answer, if any.
std::optional<std::string> notice_for(Result<json::Value> answer) {
  async::Runtime runtime({.name = "update", .threads = 0});
  std::optional<std::string> shown;
  // block_on returns once the check has finished, so the lambdas may hold references to these
  // locals.
  runtime.block_on(check(
      [&](std::string command, json::Value arguments) -> async::Task<Result<json::Value>> {
        EXPECT_EQ(command, "http:get");
        EXPECT_EQ(arguments.at("url").as_string(), "https://example.org/latest.json");
        co_return answer;
      },
      "https://example.org/latest.json", "1.0.19", [&](std::string text) { shown = text; }));
  return shown;
}

Result<json::Value> reply(int status, std::string body) {
  json::Object answer;
  answer["status"] = status;
  answer["headers"] = json::Object();
  answer["body"] = body;
  return answer;
}

TEST(Update, TheNoticeShowsOnlyForANewerPublishedVersion) {
  EXPECT_EQ(notice_for(reply(200, R"({"version":" 1.0.20 ","notes":"x"})")), notice_text("1.0.20"));
  EXPECT_NE(notice_text(" 1.0.20 ").find("Zarno 1.0.20 is available at "), std::string::npos);
  // 1.1.0 has a smaller last number than 1.0.19, so the earlier numbers must decide first.
  for (auto version : {"1.1.0", "2.0.0"}) {
    EXPECT_TRUE(notice_for(reply(200, std::format(R"({{"version":"{}"}})", version)))) << version;
  }
  // An equal version is not newer. 1.0.9 would sort after 1.0.19 as text but is older by number,
  // and the rc1 suffix does not parse.
  for (auto version : {"1.0.19", "1.0.9", "1.0.20-rc1"}) {
    EXPECT_FALSE(notice_for(reply(200, std::format(R"({{"version":"{}"}})", version)))) << version;
  }
}

TEST(Update, AFailedOrMalformedAnswerShowsNothing) {
  // 9.0.0 would be newer, so the status alone must keep the notice away.
  EXPECT_FALSE(notice_for(reply(304, R"({"version":"9.0.0"})")));
  EXPECT_FALSE(notice_for(reply(500, R"({"version":"9.0.0"})")));
  EXPECT_FALSE(notice_for(reply(200, R"({"version":"9.0.0"} trailing)")));
  EXPECT_FALSE(notice_for(fail("refused by the scope")));
  json::Object not_text;
  not_text["status"] = 200;
  // The body is an object here, not the JSON text that the check parses.
  not_text["body"] = json::Object{{"version", "9.0.0"}};
  EXPECT_FALSE(notice_for(json::Value(not_text)));
}

}  // namespace
}  // namespace zarno::update
