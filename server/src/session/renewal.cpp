#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/http/url.hpp"
#include "platform/src/http/wire.hpp"
#include "platform/src/log.hpp"
#include "platform/src/percent.hpp"
#include "server/src/session/device_session.hpp"
#include "server/src/workspaces/ids.hpp"

namespace zarno::server {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTokenPath = "/auth/oauth2/token";
constexpr std::size_t kMaxAnswer = 1 << 20;
constexpr auto kFirstBackoff = 5s;
constexpr auto kMaxBackoff = 60s;
constexpr std::int64_t kLongestWaitMs = 86'400'000;

// Whether the provider's answer says nothing about the refresh token itself: it was busy,
// failing or limiting us, so the session is kept and the renewal tried again later.
bool retried(std::uint16_t status) {
  return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

std::string status_text(std::uint16_t status) {
  const auto phrase = http::reason_phrase(status);
  return phrase.empty() ? std::format("{}", status) : std::format("{} {}", status, phrase);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturating_ms(std::int64_t seconds) {
  std::int64_t ms = 0;
  if (!__builtin_mul_overflow(seconds, 1000, &ms)) return ms;
  return seconds > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
}

std::string token_url(std::string_view issuer) {
  while (issuer.ends_with('/')) issuer.remove_suffix(1);
  return std::format("{}{}", issuer, kTokenPath);
}

std::string form_encoded(const std::vector<std::pair<std::string, std::string>>& form) {
  std::string body;
  for (const auto& [name, value] : form) {
    if (!body.empty()) body += '&';
    body += percent::encode(name, percent::form, percent::Plus::space);
    body += '=';
    body += percent::encode(value, percent::form, percent::Plus::space);
  }
  return body;
}

async::Task<Result<Grant>> read_grant(http::client::Response response) {
  auto body = CO_TRY(co_await response.read_all(kMaxAnswer));
  co_return json::read<Grant>(body);
}

// Whether the session is one that renewal would renew at once.
bool due_now(const std::optional<Session>& session) {
  return session && session->refresh &&
         session->expires <= saturating_add(now_ms(), DeviceSession::kRenewalMarginMs);
}

// Waits for the delay or for the next change of the session; false once the store is gone.
async::Task<bool> until_changed_or(async::watch::Receiver<std::optional<Session>>& sessions,
                                   async::Clock::Duration delay) {
  auto outcome = co_await async::first_of(sessions.changed(), async::sleep(delay));
  co_return outcome.index() == 1 || std::get<0>(outcome);
}

// POSTs the form to the issuer's token endpoint and gives the answer, whatever its status. The
// client must outlive the task.
async::Task<Result<http::client::Response>> token_request(
    const http::client::Client& client, std::string issuer,
    std::vector<std::pair<std::string, std::string>> form) {
  auto url = CO_TRY(context(http::Url::parse(token_url(issuer)), "reach the sign-in provider"));
  http::client::Request request{
      .method = "POST",
      .url = std::move(url),
      .headers = {{"content-type", "application/x-www-form-urlencoded"}},
      .body = form_encoded(form),
  };
  co_return context(co_await client.send(std::move(request)), "reach the sign-in provider");
}

}  // namespace

std::int64_t Grant::expires() const {
  const auto lifetime = expires_in ? saturating_ms(*expires_in) : DeviceSession::kDefaultLifetimeMs;
  return saturating_add(now_ms(), lifetime);
}

async::Task<Result<void>> DeviceSession::sign_in(std::string url, std::string issuer,
                                                 std::string client_id, std::string redirect_uri,
                                                 std::string code, std::string code_verifier) {
  auto response = CO_TRY(co_await token_request(*client_, issuer,
                                                {{"client_id", client_id},
                                                 {"grant_type", "authorization_code"},
                                                 {"redirect_uri", redirect_uri},
                                                 {"code", code},
                                                 {"code_verifier", code_verifier}}));
  if (response.status() >= 400 && response.status() <= 599) {
    co_return fail(
        Error(std::format("the sign-in provider answered {}", status_text(response.status())))
            .context("exchange the authorization code"));
  }
  auto grant = CO_TRY(context(co_await read_grant(std::move(response)), "read the sign-in"));
  co_return set(Session{.url = std::move(url),
                        .issuer = std::move(issuer),
                        .client_id = std::move(client_id),
                        .access = grant.access_token,
                        .refresh = grant.refresh_token,
                        .expires = grant.expires()});
}

async::Task<Result<void>> DeviceSession::renew() {
  auto hold = co_await renewing_.lock();
  auto session = current();
  if (!session || !session->refresh) co_return Result<void>();
  if (saturating_add(now_ms(), kRenewalMarginMs) < session->expires) co_return Result<void>();

  auto response = CO_TRY(co_await token_request(*client_, session->issuer,
                                                {{"client_id", session->client_id},
                                                 {"grant_type", "refresh_token"},
                                                 {"refresh_token", *session->refresh}}));
  const auto status = response.status();
  if (status >= 200 && status <= 299) {
    auto grant =
        CO_TRY(context(co_await read_grant(std::move(response)), "read the renewed sign-in"));
    Session renewed = *session;
    renewed.access = grant.access_token;
    if (grant.refresh_token) renewed.refresh = grant.refresh_token;
    renewed.expires = grant.expires();
    co_return replace(std::move(renewed), *session);
  }
  if (retried(status)) {
    co_return fail(std::format("the sign-in provider answered {}", status_text(status)));
  }
  co_return replace(std::nullopt, *session);
}

async::Task<void> DeviceSession::keep_renewed() {
  auto sessions = subscribe();
  async::Clock::Duration backoff = kFirstBackoff;
  for (;;) {
    auto session = current();
    if (!session || !session->refresh) {
      if (!co_await sessions.changed()) co_return;
      continue;
    }
    const auto renew_at = saturating_add(now_ms(), kRenewalMarginMs);
    const auto due = session->expires > renew_at ? session->expires - renew_at : 0;
    if (due > 0) {
      // Far expiries are waited for a day at a time, so that the clock's unit cannot overflow.
      const auto delay = std::chrono::milliseconds(std::min<std::int64_t>(due, kLongestWaitMs));
      auto outcome = co_await async::first_of(sessions.changed(), async::sleep(delay));
      if (outcome.index() == 0) {
        if (!std::get<0>(outcome)) co_return;
        continue;
      }
    }
    auto renewed = co_await renew();
    if (renewed && !due_now(current())) {
      backoff = kFirstBackoff;
      continue;
    }
    // A failure, or an answer that left the same session due at once (a lifetime of zero or
    // less), waits out the back-off rather than asking the provider again straight away.
    if (!renewed) log::error("sign-in renewal", renewed.error().full());
    // The renewal's own change of the session is no reason to wake up early.
    if (renewed) sessions.get_and_mark_seen();
    if (!co_await until_changed_or(sessions, backoff)) co_return;
    backoff = std::min<async::Clock::Duration>(backoff * 2, kMaxBackoff);
  }
}

}  // namespace zarno::server
