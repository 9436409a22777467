/*
 * Builds the sample message for tests that need stored mail, with fixed values for whatever the
 * caller doesn't choose.
 */
#include "server/tests/records/records_fixture.hpp"

namespace zarno::server::testing {

NormalizedMessage mail(std::string id, std::string from, std::string thread, std::int64_t date,
                       std::string subject) {
  NormalizedMessage message;
  message.message_id = std::move(id);
  message.account = "a";
  message.from_addr = std::move(from);
  message.to_addrs = {"me@example.org"};
  message.subject = std::move(subject);
  message.date = date;
  message.body_text = "body";
  message.raw_size = 10;
  // The conversation is given only as a tag: "t1" becomes "thread:t1".
  message.tags = {"thread:" + thread, "dir:received", "account:a", "folder:INBOX"};
  return message;
}

}  // namespace zarno::server::testing
