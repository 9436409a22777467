// Sends under an idempotency key through the whole demo service, which submits them to a real
// SMTP server that outlives it: each send's service is killed with SIGKILL at some moment of it
// (before the message reaches the SMTP server, while it is being submitted, or after the answer),
// started again, and asked the same request under the same key until it answers. Then the SMTP
// server must hold exactly one copy of each message answered 200, at most one of each answered
// 422 "send_unconfirmed", whose draft is kept, and no other answer may come. Every third send
// instead reaches an SMTP server that hangs up after taking its data, and so is unconfirmed.
//
// ZARNO_CRASH_SENDS gives the number of sends (12 when unset).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <format>
#include <map>
#include <optional>
#include <print>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "server/tests/providers/support/servers.hpp"
#include "tests/program/desktop.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;
using server::provider::testing::SubmissionServer;

int sends() {
  const char* given = std::getenv("ZARNO_CRASH_SENDS");
  return given != nullptr ? std::atoi(given) : 12;
}

// Where the kill fell: before the SMTP server had the message, after it had it but before the
// service answered, or after the answer.
enum class Point { before, submitted, answered };

// The value of the header field in a message's text, the name's letter case aside; empty without
// one.
std::string field_of(const std::string& data, std::string_view name) {
  for (std::size_t at = 0; at < data.size();) {
    const auto end = std::min(data.find("\r\n", at), data.size());
    const std::string_view line(data.data() + at, end - at);
    if (line.empty()) break;
    if (line.size() > name.size() && line[name.size()] == ':' &&
        std::ranges::equal(line.substr(0, name.size()), name, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      auto value = line.substr(name.size() + 1);
      while (value.starts_with(' ')) value.remove_prefix(1);
      return std::string(value);
    }
    at = end + 2;
  }
  return {};
}

class CrashLoop {
 public:
  CrashLoop()
      : smtp_(SubmissionServer::Mode::starttls),
        desktop_(
            {.display = false,
             .service_arguments = {"--submission", std::format("localhost:{}", smtp_.port())}}) {}

  void go() {
    // The SMTP server takes the test accounts' password.
    const auto signed_up = desktop_.request(
        "PATCH", "/accounts/work",
        std::format(R"({{"password":"{}"}})", server::provider::testing::kPassword));
    ASSERT_EQ(signed_up.status, 200) << signed_up.body;
    const auto started = std::chrono::steady_clock::now();
    const auto first = send(0);
    ASSERT_EQ(first.status, 200) << first.body << desktop_.service_log();
    // Kills are spread over somewhat more than a send takes.
    span_ = std::chrono::duration_cast<std::chrono::microseconds>(
        (std::chrono::steady_clock::now() - started) * 3 / 2);
    answers_[0] = first;
    for (int number = 1; number <= sends(); ++number) {
      crash(number);
      if (testing::Test::HasFatalFailure()) return;
    }
    check();
  }

 private:
  std::string subject(int number) const { return std::format("crashloop{}", number); }
  std::string draft(int number) const { return std::format("{}", 1'900'000'000'000 + number); }

  // The send of that number under its own key; half of them name their message id.
  Desktop::Answer send(int number) {
    const auto message_id =
        number % 2 == 0 ? std::format(R"("message_id":"crash{}@zarno.test",)", number) : "";
    const auto body = std::format(
        R"({{"draft_id":"{}",{}"from":"sam@example.com","to":["someone@example.org"],)"
        R"("subject":"{}","body_text":"Sent while the service is killed.","commit":true}})",
        draft(number), message_id, subject(number));
    return desktop_.request("POST", "/send", body, {},
                            {std::format("Idempotency-Key: crash-key-{}", number)});
  }

  // A send whose SMTP reply is lost after its data: it may have left, so it is unconfirmed, and
  // stays so for its repeats, across a kill of the service too.
  void lose_reply(int number) {
    smtp_.lose_replies(1);
    const auto before = smtp_.received();
    const auto first = send(number);
    EXPECT_EQ(first.status, 422) << number << ": " << first.body;
    EXPECT_EQ(smtp_.received(), before + 1) << "the SMTP server took send " << number;
    const auto again = send(number);
    desktop_.stop_service(SIGKILL);
    ASSERT_TRUE(desktop_.start_service()) << desktop_.service_log();
    const auto restarted = send(number);
    for (const auto* answer : {&first, &again, &restarted}) {
      ASSERT_EQ(answer->status, 422) << number << ": " << answer->body;
      EXPECT_EQ(answer->json().at("code"), "send_unconfirmed") << number;
    }
    ++lost_;
    answers_[number] = restarted;
  }

  void crash(int number) {
    if (number % 3 == 0) {
      lose_reply(number);
      return;
    }
    std::mt19937 random(static_cast<unsigned>(number));
    const auto before = smtp_.received();
    // Half of the kills come at a moment of the send, the others as the message reaches the SMTP
    // server, where a crash leaves the service not knowing whether it left.
    const bool on_arrival = random() % 2 == 0;
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, span_.count())(random));
    const auto late = std::chrono::microseconds(random() % 3000);
    std::atomic<bool> answered = false;
    std::thread killer([&] {
      const auto start = std::chrono::steady_clock::now();
      if (on_arrival) {
        while (smtp_.received() == before && !answered &&
               std::chrono::steady_clock::now() - start < 30s) {
          std::this_thread::sleep_for(100us);
        }
        std::this_thread::sleep_for(late);
      } else {
        std::this_thread::sleep_for(delay);
      }
      desktop_.signal_service(SIGKILL);
    });
    const auto first = send(number);
    answered = true;
    killer.join();
    desktop_.stop_service(SIGKILL);
    // Data already written to the socket still reaches the SMTP server after the kill.
    std::this_thread::sleep_for(50ms);
    const auto point = first.status != 0            ? Point::answered
                       : smtp_.received() != before ? Point::submitted
                                                    : Point::before;
    ++points_[point];

    ASSERT_TRUE(desktop_.start_service()) << desktop_.service_log();
    std::optional<Desktop::Answer> answer;
    for (int attempt = 0; attempt < 50 && !answer; ++attempt) {
      auto again = send(number);
      if (again.status != 0)
        answer = std::move(again);
      else
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(answer) << "send " << number << " got no answer after its restart";
    if (first.status != 0) {
      EXPECT_EQ(answer->status, first.status) << number;
      EXPECT_EQ(answer->body, first.body) << number;
    }
    answers_[number] = *std::move(answer);
  }

  void check() {
    // The copies that reached the SMTP server, by subject, and the Message-ID of each.
    std::map<std::string, std::vector<std::string>> copies;
    for (const auto& text : smtp_.messages()) {
      const auto record = json::parse(text);
      ASSERT_TRUE(record) << text;
      const std::string data(record->at("data").as_string());
      copies[field_of(data, "Subject")].push_back(field_of(data, "Message-ID"));
    }
    std::map<std::string, int> answers;
    std::map<std::size_t, int> copy_counts;
    for (const auto& [number, answer] : answers_) {
      const auto& found = copies[subject(number)];
      ++copy_counts[found.size()];
      const std::string code(answer.status == 200 ? "200" : answer.json().at("code").as_string());
      ++answers[answer.status == 200 ? code : std::format("{} {}", answer.status, code)];
      if (answer.status == 200) {
        const auto id =
            std::format("<{}>", std::string(answer.json().at("message_id").as_string()));
        EXPECT_EQ(found, std::vector<std::string>{id}) << "send " << number;
        EXPECT_EQ(desktop_.request("GET", "/drafts/" + draft(number)).status, 404)
            << "the draft of sent message " << number << " is gone";
        continue;
      }
      EXPECT_EQ(answer.status, 422) << "send " << number << ": " << answer.body;
      EXPECT_EQ(code, "send_unconfirmed") << "send " << number;
      EXPECT_LE(found.size(), 1u) << "send " << number;
      EXPECT_EQ(desktop_.request("GET", "/drafts/" + draft(number)).status, 200)
          << "the draft of unconfirmed send " << number << " is kept";
    }
    std::string tallies;
    for (const auto& [answer, count] : answers) {
      tallies += std::format("{}{} x{}", tallies.empty() ? "" : ", ", answer, count);
    }
    std::string counted;
    for (const auto& [found, count] : copy_counts) {
      counted += std::format("{}{} with {}", counted.empty() ? "" : ", ", count, found);
    }
    std::println(
        "{} sends after a first one, {} of them with their SMTP reply lost after the data, the "
        "others killed before the SMTP server had them {}, after it had them {}, after the answer "
        "{}; answers {}; copies at the SMTP server: {} ({} in all)",
        answers_.size() - 1, lost_, points_[Point::before], points_[Point::submitted],
        points_[Point::answered], tallies, counted, smtp_.received());
  }

  SubmissionServer smtp_;
  Desktop desktop_;
  std::chrono::microseconds span_{};
  std::map<int, Desktop::Answer> answers_;
  std::map<Point, int> points_;
  int lost_ = 0;
};

TEST(SendCrash, ARetriedSendAfterAKilledServiceLeavesOneCopyOrAnUnconfirmedDraft) {
  CrashLoop().go();
}

}  // namespace
}  // namespace zarno
