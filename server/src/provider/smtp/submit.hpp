#pragma once

#include <string>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/email/outgoing.hpp"

// Sending for IMAP accounts, by SMTP submission.
namespace zarno::server::provider::smtp {

// Submits the message to the account's SMTP server (port 587 unless set) over a connection that
// must be upgraded with STARTTLS, or on port 465 speaks TLS from its start, whose certificate is
// checked against the trusted roots and the host, before the account's address and password are
// sent. The envelope holds every To, Cc and
// Bcc address; the data is the built message without its Bcc field. Gives the built bytes, Bcc
// field included, for the stored copy. One connection per call; any task may call it.
async::Task<Result<std::string>> send(AccountRecord account, OutgoingMessage message);

}  // namespace zarno::server::provider::smtp
