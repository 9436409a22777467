/*
 * Checks how RealProvider picks a protocol by the account's kind and what it does with a handle of
 * the other one. Sending for an IMAP account goes to a local SMTP server, while the remaining
 * tests use accounts without a host or session address. Their results therefore come from checks
 * made before connecting.
 */
#include "server/src/provider/real_provider.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "server/tests/providers/support/servers.hpp"

namespace zarno::server::provider {
namespace {

using ::testing::HasSubstr;
using Outcomes = std::vector<std::pair<std::string, WriteBackOutcome>>;

// Each call has its own runtime, while the provider lives on between calls.
template <class T>
T run(async::Task<T> task) {
  async::Runtime runtime({.name = "real", .threads = 2});
  return runtime.block_on(std::move(task));
}

TEST(RealProvider, SendsAnImapAccountsMailBySmtpWithoutAHandle) {
  const testing::SubmissionServer server(testing::SubmissionServer::Mode::starttls);
  RealProvider provider(AccountRecord{.name = "Work",
                                      .provider = ProviderKind::imap,
                                      .email = "alice@example.test",
                                      .password = std::string(testing::kPassword),
                                      .smtp_host = "localhost",
                                      .smtp_port = server.port()});
  const auto sent = must(run(provider.send(OutgoingMessage{.message_id = "r1@example.test",
                                                           .from_email = "alice@example.test",
                                                           .to = {"bob@example.test"},
                                                           .subject = "Hi",
                                                           .body_text = "Hello."})));
  EXPECT_THAT(sent.raw, HasSubstr("Message-ID: <r1@example.test>"));
  // SMTP hands a message over without naming a stored copy, so there is no handle to return.
  EXPECT_EQ(sent.provider_ref, std::nullopt);
  EXPECT_EQ(server.messages().size(), 1u);
}

TEST(RealProvider, RefusesToFetchAHandleOfTheOtherKind) {
  RealProvider imap(AccountRecord{.name = "Work", .provider = ProviderKind::imap});
  // A fetch has a single handle, so a mismatch is an error of the call; a batch reports it as that
  // item's outcome.
  EXPECT_EQ(must_fail(run(imap.fetch_raw(Jmap{"e1"}))).text(),
            "stored provider handle does not match account Work");
  RealProvider jmap(AccountRecord{.name = "Home", .provider = ProviderKind::jmap});
  EXPECT_EQ(must_fail(run(jmap.fetch_raw(Imap{"INBOX", 1, 1}))).text(),
            "stored provider handle does not match account Home");
}

TEST(RealProvider, HandsABatchToTheSideOfItsKind) {
  // Writes queued before the account changed protocol name no message there, and need no
  // connection to say so.
  RealProvider jmap(AccountRecord{.name = "Home", .provider = ProviderKind::jmap});
  EXPECT_EQ(must(run(jmap.write_back_batch({{"m1", Imap{"INBOX", 1, 1}, MarkRead{}}}))),
            (Outcomes{{"m1", StaleHandle{"expected a JMAP provider handle"}}}));
  RealProvider imap(AccountRecord{.name = "Work", .provider = ProviderKind::imap});
  EXPECT_EQ(must(run(imap.write_back_batch({{"m2", Jmap{"e2"}, Pin{}}}))),
            (Outcomes{{"m2", StaleHandle{"expected an IMAP provider handle"}}}));
  // This handle is of the right kind, so the write gets as far as needing a host and fails there.
  EXPECT_EQ(must_fail(run(imap.write_back(Imap{"INBOX", 1, 1}, MarkRead{}))).text(),
            "IMAP account Work is missing host");
  // An empty batch succeeds even without a host, because there is nothing to connect for.
  EXPECT_TRUE(must(run(imap.write_back_batch({}))).empty());
}

}  // namespace
}  // namespace zarno::server::provider
