#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"

// A small IMAP4rev1 client over an implicit-TLS connection. Its calls block, so they run on the
// blocking pool; one connection is used by one task at a time.
namespace zarno::server::provider::imap {

// The longest silence of the server, and the longest wait for a connection, before a call fails.
inline constexpr int kSilenceSeconds = 60;

// A name in a LIST answer, as the server sent it.
struct ListEntry {
  std::vector<std::string> attributes;  // As written, backslash included: "\HasNoChildren".
  std::string name;
};

// What SELECT or EXAMINE reported of the mailbox.
struct MailboxStatus {
  std::optional<std::uint32_t> uid_validity;
  std::optional<std::uint32_t> uid_next;
  std::vector<std::string> permanent_flags;  // Empty when the server sent none.
};

// One FETCH record: its UID and the data of the one body section asked for, when present.
struct FetchRecord {
  std::optional<std::uint32_t> uid;
  std::optional<std::string> section;
};

// The IMAP quoted string of `value`: between double quotes, a backslash before every backslash
// and double quote. A value holding CR or LF is refused.
Result<std::string> quoted_string(std::string_view value);

// One authenticated or not yet authenticated IMAP connection. Commands go one at a time, each
// waiting for its tagged completion; untagged answers in between are read for what the command
// asks and otherwise passed over. Dropping the connection closes it without LOGOUT.
class Connection {
 public:
  // Resolves the host, connects to the first address that answers and starts TLS at once, with
  // server name indication and the certificate checked against the trusted roots and the host.
  static Result<Connection> open(const std::string& host, std::uint16_t port);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Reads the greeting; none before the end of the stream fails with "IMAP server {} closed
  // before its greeting".
  Result<void> read_greeting();

  Result<void> login(std::string_view user, std::string_view password);
  Result<std::vector<std::string>> capability();
  Result<std::vector<ListEntry>> list();
  Result<MailboxStatus> select(std::string_view mailbox);
  Result<MailboxStatus> examine(std::string_view mailbox);
  // "UID SEARCH " + criteria; the UIDs found.
  Result<std::vector<std::uint32_t>> uid_search(std::string_view criteria);
  // "UID FETCH " + set + " " + items, where the items ask for one body section; its records.
  Result<std::vector<FetchRecord>> uid_fetch(std::string_view set, std::string_view items);
  // A command that must end in OK; its untagged answers are passed over.
  Result<void> run(std::string_view command);
  Result<void> logout();

 private:
  struct State;
  explicit Connection(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The kind of an IMAP failure: the server refused the command (NO or BAD), or the connection
// itself failed (it broke, ended, fell silent, or spoke no IMAP).
enum class ImapError { refused, transport };

}  // namespace zarno::server::provider::imap
