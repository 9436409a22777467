/*
 * Sends mail through `send` to real SMTP servers that run as child processes, then compares what
 * the caller got back with what the server recorded. A test builds a SubmissionServer in some
 * mode, points an account at its port and afterwards reads the server's messages and logins. The
 * two tests about held threads start the blocking work and the send on one runtime, because a send
 * on a runtime of its own would not meet the held threads.
 */
#include <atomic>
#include <chrono>
#include <format>
#include <optional>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/provider/provider.hpp"
#include "server/src/provider/smtp/submit.hpp"
#include "server/tests/providers/support/servers.hpp"

namespace zarno::server::provider::smtp {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::SubmissionServer;

// Each call builds a runtime and tears it down on return, so no runtime state carries over from
// one send to the next.
template <class T>
T run(async::Task<T> task) {
  async::Runtime runtime({.name = "smtp", .threads = 2});
  return runtime.block_on(std::move(task));
}

// The host is "localhost" because the test certificates carry that name; an IP address would fail
// the name check.
AccountRecord account_for(const SubmissionServer& server) {
  return AccountRecord{.name = "Work",
                       .provider = ProviderKind::imap,
                       .email = "alice@example.test",
                       .password = std::string(testing::kPassword),
                       .smtp_host = "localhost",
                       .smtp_port = server.port()};
}

// One address in each recipient field, so a test can tell from an address which field it came
// from.
OutgoingMessage message() {
  return OutgoingMessage{.message_id = "s1@example.test",
                         .from_email = "alice@example.test",
                         .to = {"bob@example.test"},
                         .cc = {"carol@example.test"},
                         .bcc = {"dave@example.test"},
                         .subject = "Plans",
                         .body_text = "See you."};
}

TEST(SmtpSubmission, ReachesBccThroughTheEnvelopeAloneAndKeepsItInTheStoredCopy) {
  const SubmissionServer server(SubmissionServer::Mode::starttls);
  const auto stored = must(run(send(account_for(server), message())));
  EXPECT_THAT(stored, HasSubstr("Bcc: <dave@example.test>\r\n"));

  const auto messages = server.messages();
  ASSERT_EQ(messages.size(), 1u);
  const auto record = must(json::parse(messages[0])).as_object();
  EXPECT_EQ(record.at("mail_from").as_string(), "alice@example.test");
  // The envelope lists To, then Cc, then Bcc, and it is the one place where dave may appear. The
  // search in the data below stops at the @, so it does not hang on how the rest is written.
  EXPECT_EQ(json::write(record.at("rcpt_tos")),
            R"(["bob@example.test","carol@example.test","dave@example.test"])");
  const std::string data(record.at("data").as_string());
  EXPECT_THAT(data, HasSubstr("Subject: Plans"));
  EXPECT_THAT(data, HasSubstr("Cc: <carol@example.test>"));
  EXPECT_THAT(data, Not(HasSubstr("dave@")));
  EXPECT_THAT(server.logins(), ElementsAre("alice@example.test"));
}

TEST(SmtpSubmission, SendsNoPasswordWithoutStarttlsOrToAnUntrustedCertificate) {
  const SubmissionServer plain(SubmissionServer::Mode::plain);
  const auto refused = must_fail(run(send(account_for(plain), message())));
  EXPECT_EQ(refused.text(),
            std::format("submit message through SMTP server localhost:{}", plain.port()));
  EXPECT_THAT(refused.full(), HasSubstr("send SMTP DATA"));
  // The context reads "send SMTP DATA" although the server recorded no message, so a caller has to
  // tell the outcomes apart by SendFailure and not by the wording.
  EXPECT_FALSE(refused.is(SendFailure::unconfirmed)) << "nothing was handed over";
  EXPECT_THAT(plain.logins(), IsEmpty());
  EXPECT_THAT(plain.messages(), IsEmpty());

  // This certificate names localhost too, so it fails on trust alone. Building `plain` has already
  // made the trusted one and pointed the TLS library at it.
  const SubmissionServer impostor(SubmissionServer::Mode::starttls,
                                  testing::untrusted_certificate());
  must_fail(run(send(account_for(impostor), message())));
  EXPECT_THAT(impostor.logins(), IsEmpty());
  EXPECT_THAT(impostor.messages(), IsEmpty());
}

TEST(SmtpSubmission, AReplyLostAfterTheDataMayHaveSentTheMessage) {
  const SubmissionServer server(SubmissionServer::Mode::starttls);
  // Covers one message: the first send loses its reply and fails as unconfirmed, and the second
  // one at the end is answered again.
  server.lose_replies(1);
  const auto lost = must_fail(run(send(account_for(server), message())));
  EXPECT_TRUE(lost.is(SendFailure::unconfirmed)) << lost.full();
  EXPECT_EQ(lost.text(),
            std::format("submit message through SMTP server localhost:{}", server.port()));
  EXPECT_EQ(server.received(), 1u) << "the server has the message all the same";

  must(run(send(account_for(server), message())));
  EXPECT_EQ(server.received(), 2u) << "and answers the next one";
}

// Another account's silent server can hold every thread of the caller's blocking pool; a send
// still goes at once.
TEST(SmtpSubmission, SendsWhileTheCallersBlockingPoolIsHeld) {
  const SubmissionServer server(SubmissionServer::Mode::starttls);
  async::Runtime runtime({.name = "held", .threads = 2, .blocking_threads = 2});
  // These are declared after the runtime and so destroyed before it, while the holders use them by
  // reference; the test must join both holders before it returns.
  std::atomic<bool> sent = false;
  std::atomic<bool> sent_while_held = false;
  std::atomic<int> holding = 0;
  const auto hold = [&]() -> async::Task<void> {
    co_await async::blocking([&] {
      ++holding;
      // 3000 waits of 10 ms bound the hold at about 30 seconds. If the send needed this pool, the
      // loops would run out with `sent` still false, and the test would fail instead of hanging.
      for (int waited = 0; waited < 3000 && !sent; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (sent) sent_while_held = true;
    });
  };
  auto first = runtime.spawn(hold());
  auto second = runtime.spawn(hold());
  while (holding < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  must(runtime.block_on([&]() -> async::Task<Result<std::string>> {
    auto done = co_await send(account_for(server), message());
    sent = true;
    co_return done;
  }()));
  runtime.block_on([&]() -> async::Task<void> {
    co_await std::move(first);
    co_await std::move(second);
  }());
  EXPECT_TRUE(sent_while_held) << "the send waited for the pool";
  EXPECT_EQ(server.received(), 1u);
}

// Accounts whose server greets and then falls silent, each with more sends waiting than its turns,
// and more of them at their server than the threads of a pool sized for a few accounts; another
// account's send still goes out at once.
TEST(SmtpSubmission, StalledAccountsDoNotHoldAnotherAccountsSend) {
  const SubmissionServer server(SubmissionServer::Mode::starttls);
  std::optional<SubmissionServer> stalled(std::in_place, SubmissionServer::Mode::stalling);
  async::Runtime runtime({.name = "stalled", .threads = 2});
  std::vector<async::JoinHandle<Result<std::string>>> held;
  // 12 accounts with 6 sends each make 72 held sends. Each account has a name and an e-mail of its
  // own, though all share one server.
  for (int who = 0; who < 12; ++who) {
    AccountRecord slow = account_for(*stalled);
    slow.name = std::format("Slow {}", who);
    slow.email = std::format("slow{}@example.test", who);
    for (int i = 0; i < 6; ++i) held.push_back(runtime.spawn(send(slow, message())));
  }
  // Lets the stalled sends reach their server first.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const auto started = std::chrono::steady_clock::now();
  must(runtime.block_on(send(account_for(server), message())));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20))
      << "the send waited behind another account's silent server";
  EXPECT_EQ(server.received(), 1u);

  // Ending the silent server breaks its connections, so the held sends fail and can be joined.
  stalled.reset();
  runtime.block_on([&]() -> async::Task<void> {
    for (auto& send : held) EXPECT_FALSE((co_await std::move(send)).has_value());
  }());
}

TEST(SmtpSubmission, SpeaksTlsFromTheFirstByteOnPort465) {
  const SubmissionServer server(SubmissionServer::Mode::implicit_tls);
  // account_for says nothing of the mode, so port 465 alone tells `send` to start with TLS.
  ASSERT_EQ(server.port(), 465);
  must(run(send(account_for(server), message())));
  EXPECT_EQ(server.messages().size(), 1u);
  EXPECT_THAT(server.logins(), ElementsAre("alice@example.test"));
}

TEST(SmtpSubmission, RefusesABadAddressBeforeConnectingAndNeedsAHost) {
  // Nothing listens on this port, so a connection attempt would bring a different error. The
  // address error therefore shows that the recipients are checked first, including a bad one
  // behind a good one.
  AccountRecord account{.name = "Work",
                        .email = "alice@example.test",
                        .smtp_host = "localhost",
                        .smtp_port = testing::free_port()};
  auto bad = message();
  bad.cc = {"carol@example.test", "not an address"};
  const auto error = must_fail(run(send(account, bad)));
  EXPECT_EQ(error.text(),
            std::format("submit message through SMTP server localhost:{}", *account.smtp_port));
  EXPECT_THAT(error.full(), HasSubstr(": invalid SMTP recipient address \"not an address\""));

  account.smtp_host.reset();
  EXPECT_EQ(must_fail(run(send(account, message()))).text(),
            "IMAP account Work is missing smtp_host");
}

}  // namespace
}  // namespace zarno::server::provider::smtp
