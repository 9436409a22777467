#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/tests/support/child.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/accounts.hpp"

// Real mail servers on loopback for the provider tests, each in a temporary folder and stopped
// with its value. A server that cannot start fails the test that wanted it.
namespace zarno::server::provider::testing {

// The password of every test account.
inline constexpr std::string_view kPassword = "secret";

// A certificate for "localhost" that the process trusts (through the TLS library's default
// roots), and one that it does not. Made once per process.
struct Certificate {
  std::filesystem::path cert;
  std::filesystem::path key;
};
const Certificate& trusted_certificate();
const Certificate& untrusted_certificate();

// A child process in a group of its own, with its output in `log`; the group is asked to end,
// then killed, when the value goes.
class Process {
 public:
  Process(std::vector<std::string> arguments, const std::filesystem::path& log);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

 private:
  std::optional<platform::Child> child_;
};

// A port on which nothing listens, kept for this process alone until it ends.
std::uint16_t free_port();

// Runs the helper script with these arguments and gives its standard output; a failure fails
// the test.
std::string helper(const std::vector<std::string>& arguments);

// An SMTP server that records every message as a JSON file and every login name; with STARTTLS
// required (under the given certificate) and AUTH after it, in plain text with AUTH offered, or
// with `implicit_tls` on port 465, speaking TLS from the start. Only one process of the machine
// at a time holds port 465; another that asks for it waits until that process ends. A `stalling`
// server greets each client and then says nothing more, holding the connection until it ends.
class SubmissionServer {
 public:
  enum class Mode { starttls, plain, relay, implicit_tls, stalling };
  explicit SubmissionServer(Mode mode, const Certificate& certificate = trusted_certificate());

  std::uint16_t port() const { return port_; }
  // The recorded messages: envelope sender, recipients and data, as JSON texts.
  std::vector<std::string> messages() const;
  // How many messages it has recorded, without reading them.
  std::size_t received() const;
  // The login names that were sent.
  std::vector<std::string> logins() const;
  // Records the next `count` messages and then hangs up instead of answering their data.
  void lose_replies(int count) const;

 private:
  platform::TempDir dir_;
  std::uint16_t port_;
  Process process_;
};

// Cyrus with IMAP over implicit TLS and JMAP over HTTP, its users named by address, each with
// the special-use mailboxes Archive, Drafts, Sent and Trash. Submitted mail goes to `relay()`.
class Cyrus {
 public:
  explicit Cyrus(std::vector<std::string> users);

  std::uint16_t imaps_port() const { return imaps_port_; }
  std::uint16_t http_port() const { return http_port_; }
  const SubmissionServer& relay() const { return relay_; }

  // One operation of an independent IMAP client logged in as `user`: "create", "append",
  // "list" (one line per message: UID, Message-ID, flags) or "status".
  std::string imap(const std::string& user, const std::string& operation,
                   const std::vector<std::string>& arguments = {}) const;
  // Appends the messages, each "Message-ID: <id>" with a subject, to the mailbox.
  void append(const std::string& user, const std::string& mailbox,
              const std::vector<std::string>& message_ids, const std::string& flags = "") const;
  // Appends one message as it is given.
  void append_raw(const std::string& user, const std::string& mailbox,
                  const std::string& raw) const;

  // The IMAP account of the user.
  AccountRecord imap_account(const std::string& user) const;

 private:
  platform::TempDir dir_;
  SubmissionServer relay_;
  std::uint16_t imaps_port_;
  std::uint16_t http_port_;
  Process process_;
};

// A TLS relay in front of Cyrus's IMAP that records every line the client sends ("-- connection"
// for each new connection); optionally it hides the server's MOVE capability.
class ImapTap {
 public:
  ImapTap(const Cyrus& cyrus, bool without_move);

  AccountRecord account(const std::string& user) const;
  std::vector<std::string> client_lines() const;

 private:
  platform::TempDir dir_;
  const Cyrus& cyrus_;
  std::uint16_t port_;
  Process process_;
};

// An IMAP server that logs anyone in and then plays a scenario: "drop-at-select" (lists INBOX
// and Trash, hangs up at the first SELECT), "no-greeting" (hangs up at once), "silent" (greets,
// then says nothing more while the connection stays open), "odd-fetch"
// (serves UID 5 of INBOX, UIDVALIDITY 7, among unsolicited answers, then refuses LOGOUT),
// "no-flagged" (INBOX, UIDVALIDITY 7, holds UID 5, keeps no \Flagged and refuses every STORE) or
// "refusing" (as "odd-fetch" in INBOX; also lists Archive and Junk, refuses to EXAMINE Trash,
// opens Archive without UIDNEXT and refuses UID SEARCH in Junk).
class ScriptedImap {
 public:
  explicit ScriptedImap(const std::string& scenario);
  AccountRecord account() const;

 private:
  platform::TempDir dir_;
  std::uint16_t port_;
  Process process_;
};

// JMAP as the client speaks it (a bearer token, absolute URLs) over one Cyrus user's JMAP; with
// `drop_email_set` it hangs up on every Email/set call instead of passing it on.
class JmapProxy {
 public:
  JmapProxy(const Cyrus& cyrus, const std::string& user, bool drop_email_set = false);

  // The JMAP account of the user, through this proxy.
  AccountRecord account() const;
  // The JMAP id of the user's e-mail with that Message-ID, found by Email/query.
  std::string email_id(const std::string& message_id) const;

 private:
  platform::TempDir dir_;
  std::string user_;
  std::uint16_t port_;
  Process process_;
};

}  // namespace zarno::server::provider::testing
