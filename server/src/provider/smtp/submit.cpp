#include "server/src/provider/smtp/submit.hpp"

#include <algorithm>
#include <cstring>
#include <format>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "server/src/provider/provider.hpp"
#include "server/src/provider/server_road.hpp"

namespace zarno::server::provider::smtp {
namespace {

constexpr std::uint16_t kSubmissionPort = 587;
// Submission over implicit TLS: the connection speaks TLS from its first byte.
constexpr std::uint16_t kImplicitTlsPort = 465;
constexpr long kSilenceSeconds = 60;
// The server's go-ahead for the message's data.
constexpr long kStartMailInput = 354;

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The bytes still to be read by the upload.
struct Upload {
  std::string_view rest;
};

std::size_t read_upload(char* into, std::size_t size, std::size_t count, void* data) {
  auto* upload = static_cast<Upload*>(data);
  const std::size_t n = std::min(size * count, upload->rest.size());
  std::memcpy(into, upload->rest.data(), n);
  upload->rest.remove_prefix(n);
  return n;
}

// The trusted roots are the TLS library's own, wherever it is told to find them.
CURLcode trust_default_roots(CURL*, void* ctx, void*) {
  SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(ctx));
  return CURLE_OK;
}

std::string url_for(const std::string& host, std::uint16_t port) {
  const std::string_view scheme = port == kImplicitTlsPort ? "smtps" : "smtp";
  if (host.find(':') != std::string::npos) return std::format("{}://[{}]:{}", scheme, host, port);
  return std::format("{}://{}:{}", scheme, host, port);
}

// A client for the host that refuses to go on without TLS: STARTTLS, or on the implicit-TLS port
// TLS from the start.
Result<std::unique_ptr<CURL, EasyFree>> prepare(const AccountRecord& account,
                                                const std::string& host, std::uint16_t port) {
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  const auto unprepared = [&] { return fail("configure STARTTLS for SMTP server " + host); };
  if (!easy) return unprepared();
  CURL* e = easy.get();
  const std::string url = url_for(host, port);
  const bool ok =
      curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &trust_default_roots) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_USERNAME, account.email.c_str()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_PASSWORD, account.password.c_str()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kSilenceSeconds) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, kSilenceSeconds) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kSilenceSeconds) == CURLE_OK;
  if (!ok) return unprepared();
  return easy;
}

// Envelope, message and transaction; every failure here is reported under the server's address.
Result<std::string> submit(CURL* easy, const OutgoingMessage& message) {
  const std::string sender = TRY(envelope_sender(message));
  const auto recipients = TRY(envelope_recipients(message));
  std::unique_ptr<curl_slist, ListFree> list;
  const std::string from = std::format("<{}>", sender);
  bool envelope =
      !recipients.empty() && curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.c_str()) == CURLE_OK;
  for (const auto& recipient : recipients) {
    curl_slist* grown = curl_slist_append(list.get(), std::format("<{}>", recipient).c_str());
    if (grown == nullptr) {
      envelope = false;
      break;
    }
    (void)list.release();
    list.reset(grown);
  }
  envelope = envelope && curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, list.get()) == CURLE_OK;
  if (!envelope) return fail("build SMTP message envelope");

  auto built = message.to_rfc822(MessageDate::now());
  if (!built) return fail(built.error().context("build RFC822 message"));
  // Bcc recipients are reached through the envelope alone; the stored copy keeps the field.
  const std::string data = without_bcc(*built);
  Upload upload{data};
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, &read_upload);
  curl_easy_setopt(easy, CURLOPT_READDATA, &upload);
  curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);
  const CURLcode code = curl_easy_perform(easy);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  if (code != CURLE_OK) {
    const std::string cause = detail[0] != '\0' ? std::string(detail) : curl_easy_strerror(code);
    // The last reply read is still the go-ahead for the data when the data went out whole and
    // nothing came back after it: the server may have taken the message. A refusal after the
    // data is a reply of its own, and every failure before it leaves the data unsent.
    long reply = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply);
    if (upload.rest.empty() && reply == kStartMailInput) {
      return fail(Error(SendFailure::unconfirmed, cause)
                      .context("lost the SMTP server's reply to the message's data"));
    }
    return fail(Error(cause).context("send SMTP DATA"));
  }
  return std::move(*built);
}

// How many submissions of one account talk to its server at once; its further sends wait their
// turn, so that one account's slow server holds a few of submission's threads and never all.
constexpr std::size_t kSubmissionsPerAccount = 4;
// How many accounts may have their submissions at their servers at once before a further one waits
// for a thread: far more than one person's accounts, so that accounts whose servers all stall at
// once still leave threads to another.
constexpr std::size_t kAccountsAtOnce = 64;

// Submission's road to the accounts' servers, made at the first send and kept to the end of
// the process.
ServerRoad& submission_road() {
  static auto* road = new ServerRoad("smtp-submission", kSubmissionsPerAccount, kAccountsAtOnce);
  return *road;
}

// An account, as its server knows it: the mailbox that logs in, at that server.
std::string account_key(const AccountRecord& account, std::uint16_t port) {
  return std::format("{}@{}:{}", account.email, *account.smtp_host, port);
}

}  // namespace

async::Task<Result<std::string>> send(AccountRecord account, OutgoingMessage message) {
  if (!account.smtp_host) co_return std::unexpected(missing_smtp_host(account.name));
  const std::uint16_t port = account.smtp_port.value_or(kSubmissionPort);
  auto key = account_key(account, port);
  co_return co_await submission_road().run(
      std::move(key),
      [account = std::move(account), message = std::move(message), port]() -> Result<std::string> {
        const std::string& host = *account.smtp_host;
        auto easy = TRY(prepare(account, host, port));
        return context(submit(easy.get(), message),
                       std::format("submit message through SMTP server {}:{}", host, port));
      });
}

}  // namespace zarno::server::provider::smtp
