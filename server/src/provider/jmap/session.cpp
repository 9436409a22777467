/*
 * Carries JMAP over HTTP for the other sources of this provider. `connect` turns an account into a
 * `Connection`, whose API URL, Authorization value and account id the later calls take as
 * arguments, so it has to run first. `call_value` wraps one method call in a POST and unwraps its
 * answer, and both go through `exchange`, which decides whether a request may be sent and turns
 * HTTP error statuses into errors. `fetch_raw` shows the whole path: connect, look up the blob of
 * an email, fill the session's download template and get the bytes.
 */
#include "server/src/provider/jmap/session.hpp"

#include <chrono>
#include <format>
#include <limits>

namespace zarno::server::provider::jmap {
namespace {

constexpr std::chrono::seconds kSilence{60};
constexpr std::size_t kWholeBody = std::numeric_limits<std::size_t>::max();

// Both ends are inclusive: 399 passes as an answer, while 400 and 599 are errors.
bool is_error_status(std::uint16_t status) { return status >= 400 && status <= 599; }

// Every JMAP request carries the account's password as its bearer token, so it goes only over TLS,
// or in the clear to this machine itself.
bool keeps_the_password_safe(const http::Url& url) {
  if (url.scheme() == "https") return true;
  const std::string& host = url.host();
  return url.scheme() == "http" &&
         (host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]");
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again: "a" to "aa" turns "a" into "aa" and stops. `from` must not be empty, because an
// empty match would be found again at each step.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

json::Array strings(std::initializer_list<std::string_view> list) {
  json::Array array;
  for (auto item : list) array.emplace_back(json::String(item));
  return array;
}

}  // namespace

HttpClient operation_client() {
  return std::make_shared<const http::client::Client>(http::client::ClientSettings{
      .options = {.connect_timeout = kSilence, .idle_timeout = kSilence}});
}

async::Task<Result<std::string>> exchange(HttpClient client, http::client::Request request) {
  // Kept before the request is moved into `send`, since the status error below still has to name
  // the URL.
  const std::string target = request.url.text();
  if (!keeps_the_password_safe(request.url)) {
    co_return fail(std::format("refusing to send the account's password unencrypted to {}",
                               request.url.host()));
  }
  auto response = CO_TRY(co_await client->send(std::move(request)));
  if (is_error_status(response.status())) {
    co_return fail(std::format("HTTP status {} from {}", response.status(), target));
  }
  co_return co_await response.read_all(kWholeBody);
}

async::Task<Result<Connection>> connect(HttpClient client, AccountRecord account) {
  if (!account.session_url) {
    co_return fail(std::format("JMAP account {} is missing session_url", account.name));
  }
  std::string authorization = "Bearer " + account.password;
  // Checked before a request is built, so a password that does not fit a header value is reported
  // as such and nothing is sent.
  if (!http::is_field_value(authorization)) {
    co_return fail(http::client::ClientError::invalid_request,
                   "the account's password cannot stand in an Authorization header");
  }
  const auto url = CO_TRY(http::Url::parse(*account.session_url));
  http::client::Request request{.method = "GET", .url = url};
  request.headers.set("Authorization", authorization);
  const auto body = CO_TRY(co_await exchange(client, std::move(request)));
  auto session = json::read<Session>(body);
  if (!session) co_return fail(session.error().context("decode JMAP session"));
  // The session maps capability names to account ids. The id found here becomes the accountId of
  // the method calls and part of the download URL.
  const auto mail = session->primary_accounts.find("urn:ietf:params:jmap:mail");
  if (mail == session->primary_accounts.end()) co_return fail("JMAP session has no mail account");
  // Copied out first because `mail` points into the session, which is moved away in the next
  // statement.
  std::string account_id = mail->second;
  co_return Connection{std::move(*session), std::move(authorization), std::move(account_id)};
}

async::Task<Result<json::Value>> call_value(HttpClient client, std::string api_url,
                                            std::string authorization, std::string method,
                                            json::Value arguments) {
  // A JMAP server offers only the methods of the capabilities a request names. Another method of
  // the submission capability has to be added to this condition.
  json::Array using_list =
      method == "Identity/get" || method == "EmailSubmission/set"
          ? strings({"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail",
                     "urn:ietf:params:jmap:submission"})
          : strings({"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"});
  // An invocation is a triple of name, arguments and call id, and methodCalls is a list of them:
  // [["Mailbox/get", {...}, "0"]]. The fixed id is enough because a request holds a single call.
  json::Array invocation;
  invocation.emplace_back(json::String(method));
  invocation.emplace_back(std::move(arguments));
  invocation.emplace_back(json::String("0"));
  json::Object body;
  body["using"] = std::move(using_list);
  body["methodCalls"] = json::Array{json::Value(std::move(invocation))};

  http::client::Request request{.method = "POST", .url = CO_TRY(http::Url::parse(api_url))};
  request.headers.set("Authorization", authorization);
  request.headers.set("Content-Type", "application/json");
  request.body = json::write(json::Value(std::move(body)));
  const auto text = CO_TRY(co_await exchange(std::move(client), std::move(request)));
  auto answer = json::parse(text);
  if (!answer) co_return fail(answer.error().context("decode JMAP answer"));

  const json::Value* responses = nullptr;
  if (const auto* object = answer->if_object()) {
    if (const auto* found = object->if_contains("methodResponses")) responses = found;
  }
  // The shape is checked down to the first invocation here, so that the accessors below never meet
  // another type.
  if (responses == nullptr || !responses->is_array() || responses->as_array().empty() ||
      !responses->as_array().front().is_array()) {
    co_return fail("invalid JMAP response");
  }
  const json::Array& first = responses->as_array().front().as_array();
  // A first element that is missing or not a string gives an empty name, which then fails the
  // comparison with `method`.
  const std::string name =
      !first.empty() && first[0].is_string() ? std::string(first[0].as_string()) : std::string();
  // A failed method still comes with a good HTTP status, as an invocation named "error". For
  // example ["error", {"type": "invalidArguments"}, "0"] to Email/get becomes "JMAP Email/get
  // error: invalidArguments"; without a readable type it says "unknown".
  if (name == "error") {
    std::string type = "unknown";
    if (first.size() > 1 && first[1].is_object()) {
      if (const auto* found = first[1].as_object().if_contains("type");
          found != nullptr && found->is_string()) {
        type = found->as_string();
      }
    }
    co_return fail(std::format("JMAP {} error: {}", method, type));
  }
  if (name != method) {
    co_return fail(std::format("expected JMAP {} response, got {}", method, name));
  }
  if (first.size() < 2) co_return fail(std::format("JMAP {} response has no arguments", method));
  co_return first[1];
}

std::string encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    // Plain char may be signed, and a negative value would index outside `kHex` after the shift.
    // The bytes C3 A9 of a UTF-8 "é" come out as "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// With account a1 and blob b/2, "/d/{accountId}/{blobId}/{name}" becomes
// "/d/a1/b%2F2/message.eml". Encoding also turns braces into %7B and %7D, so an id cannot form a
// marker that a later replacement would fill. The type is inserted already encoded.
std::string download_url(std::string_view tmpl, std::string_view account_id,
                         std::string_view blob_id) {
  std::string url(tmpl);
  replace_all(url, "{accountId}", encode(account_id));
  replace_all(url, "{blobId}", encode(blob_id));
  replace_all(url, "{name}", "message.eml");
  replace_all(url, "{type}", "message%2Frfc822");
  return url;
}

async::Task<Result<std::string>> fetch_raw(AccountRecord account, ProviderRef provider_ref) {
  const auto* handle = std::get_if<Jmap>(&provider_ref);
  if (handle == nullptr) co_return fail("expected a JMAP provider handle");
  const std::string email_id = handle->email_id;
  auto client = operation_client();
  const auto connection = CO_TRY(co_await connect(client, std::move(account)));
  json::Object arguments;
  arguments["accountId"] = json::String(connection.account_id);
  arguments["ids"] = json::Array{json::Value(json::String(email_id))};
  // mailboxIds is not used here, but the `Email` record requires it, so leaving it out would fail
  // the decoding. Its keywords field is defaulted and need not be asked for.
  arguments["properties"] = strings({"id", "blobId", "mailboxIds"});
  const auto found =
      CO_TRY(co_await call<EmailGet>(client, connection.session.api_url, connection.authorization,
                                     "Email/get", json::Value(std::move(arguments))));
  // Email/get leaves ids it does not know out of the list, so an empty list means that the server
  // no longer has this email.
  if (found.list.empty()) {
    co_return fail(
        std::format("stale JMAP handle for email id {}; re-pull to refresh", quoted(email_id)));
  }
  http::client::Request request{
      .method = "GET",
      .url = CO_TRY(http::Url::parse(download_url(
          connection.session.download_url, connection.account_id, found.list.front().blob_id)))};
  // The download is a plain GET outside `call_value`, so the header has to be set here again.
  request.headers.set("Authorization", connection.authorization);
  co_return co_await exchange(std::move(client), std::move(request));
}

}  // namespace zarno::server::provider::jmap
