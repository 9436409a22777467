#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/provider/records.hpp"

// The JMAP side of the providers: the session resource, method calls and the records read from
// their answers. Every operation makes its own client and session; nothing is cached.
namespace zarno::server::provider::jmap {

// The client of one JMAP operation, shared by its requests.
using HttpClient = std::shared_ptr<const http::client::Client>;

// A client whose requests give up after 60 seconds of silence, as every JMAP operation uses.
HttpClient operation_client();

// The session resource; all six members are required.
struct Session {
  std::string api_url;
  std::string upload_url;
  std::string download_url;
  std::string event_source_url;
  json::Value capabilities;
  std::map<std::string, std::string> primary_accounts;

  static constexpr auto fields = json::fields(
      json::field("apiUrl", &Session::api_url), json::field("uploadUrl", &Session::upload_url),
      json::field("downloadUrl", &Session::download_url),
      json::field("eventSourceUrl", &Session::event_source_url),
      json::field("capabilities", &Session::capabilities),
      json::field("primaryAccounts", &Session::primary_accounts));
};

struct Mailbox {
  std::string id;
  std::string name;
  std::optional<std::string> role;  // Absent and null both mean none.

  static constexpr auto fields =
      json::fields(json::field("id", &Mailbox::id), json::field("name", &Mailbox::name),
                   json::field("role", &Mailbox::role));
};

struct MailboxGet {
  std::vector<Mailbox> list;
  static constexpr auto fields = json::fields(json::field("list", &MailboxGet::list));
};

struct Identity {
  std::string id;
  std::string email;
  static constexpr auto fields =
      json::fields(json::field("id", &Identity::id), json::field("email", &Identity::email));
};

struct IdentityGet {
  std::vector<Identity> list;
  static constexpr auto fields = json::fields(json::field("list", &IdentityGet::list));
};

// One e-mail of the raw fetch's Email/get.
struct Email {
  std::string id;
  std::string blob_id;
  std::map<std::string, bool> mailbox_ids;
  std::map<std::string, bool> keywords;

  static constexpr auto fields =
      json::fields(json::field("id", &Email::id), json::field("blobId", &Email::blob_id),
                   json::field("mailboxIds", &Email::mailbox_ids),
                   json::field("keywords", &Email::keywords).defaulted());
};

struct EmailGet {
  std::string state;
  std::vector<Email> list;
  static constexpr auto fields =
      json::fields(json::field("state", &EmailGet::state), json::field("list", &EmailGet::list));
};

// One e-mail's identity, membership and flags, as write-back reads them.
struct EmailRef {
  std::string id;
  std::map<std::string, bool> mailbox_ids;
  std::map<std::string, bool> keywords;

  static constexpr auto fields = json::fields(
      json::field("id", &EmailRef::id), json::field("mailboxIds", &EmailRef::mailbox_ids),
      json::field("keywords", &EmailRef::keywords).defaulted());
};

struct EmailRefGet {
  std::vector<EmailRef> list;
  static constexpr auto fields = json::fields(json::field("list", &EmailRefGet::list));
};

struct SetCreated {
  std::string id;
  static constexpr auto fields = json::fields(json::field("id", &SetCreated::id));
};

struct SetError {
  std::string type;
  static constexpr auto fields = json::fields(json::field("type", &SetError::type));
};

// The answer of Email/set and EmailSubmission/set. Each map reads absent or null as empty.
struct EmailSet {
  std::optional<std::map<std::string, SetCreated>> created;
  std::optional<std::map<std::string, SetError>> not_created;
  std::optional<std::map<std::string, SetError>> not_updated;
  std::optional<std::map<std::string, SetError>> not_destroyed;

  static constexpr auto fields = json::fields(
      json::field("created", &EmailSet::created), json::field("notCreated", &EmailSet::not_created),
      json::field("notUpdated", &EmailSet::not_updated),
      json::field("notDestroyed", &EmailSet::not_destroyed));
};

// The map, or an empty one for a map that was absent or null.
template <class T>
const std::map<std::string, T>& null_as_empty(const std::optional<std::map<std::string, T>>& map) {
  static const std::map<std::string, T> empty;
  return map ? *map : empty;
}

// The answer of a blob upload.
struct Upload {
  std::string blob_id;
  static constexpr auto fields = json::fields(json::field("blobId", &Upload::blob_id));
};

// The session of one operation, the Authorization value of its requests ("Bearer " and the
// account's password) and the account's primary mail account.
struct Connection {
  Session session;
  std::string authorization;
  std::string account_id;
};

// Reads the account's session resource.
async::Task<Result<Connection>> connect(HttpClient client, AccountRecord account);

// One method call in one request; the arguments of the first answer, or its error.
async::Task<Result<json::Value>> call_value(HttpClient client, std::string api_url,
                                            std::string authorization, std::string method,
                                            json::Value arguments);

// `call_value`, read as the record T.
template <class T>
async::Task<Result<T>> call(HttpClient client, std::string api_url, std::string authorization,
                            std::string method, json::Value arguments) {
  auto value =
      CO_TRY(co_await call_value(std::move(client), std::move(api_url), std::move(authorization),
                                 std::move(method), std::move(arguments)));
  co_return json::from_value<T>(value);
}

// The request's answer, whole, when its status is below 400; otherwise the status as an error.
// A request that is neither over TLS nor to this machine is refused unsent, since every JMAP
// request carries the account's password.
async::Task<Result<std::string>> exchange(HttpClient client, http::client::Request request);

// The session's download template filled for one blob, named "message.eml" of message/rfc822.
std::string download_url(std::string_view tmpl, std::string_view account_id,
                         std::string_view blob_id);

// Every byte but the unreserved ASCII ones as %XX in upper-case hexadecimal.
std::string encode(std::string_view value);

// Downloads the whole message of a JMAP handle.
async::Task<Result<std::string>> fetch_raw(AccountRecord account, ProviderRef provider_ref);

}  // namespace zarno::server::provider::jmap
