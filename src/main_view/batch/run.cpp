/*
 * Carries out one verb on one target, as a request to the service or, for an attachment, through
 * the file functions. The guards come first because later branches use the sender or the file
 * without testing for it. The first branch that matches sends its request and returns. The last
 * one has no test and saves a file, so a new verb needs its own branch above it.
 */
#include "src/main_view/batch/run.hpp"

#include <format>
#include <type_traits>
#include <utility>

#include "server/src/api/action_records.hpp"
#include "src/main_view/batch/files.hpp"

namespace zarno::main_view {
namespace {

using client::ApiError;
using client::ApiResult;
using client::Method;

// Drops the body of a reply and keeps its error, so that requests with different replies end in
// the same result type.
template <class Reply>
ApiResult<void> done(ApiResult<Reply> reply) {
  if (!reply) return std::unexpected(std::move(reply).error());
  return {};
}

// The id is encoded so that a character such as "/" in it cannot split the path.
std::string thread_path(std::string_view id, std::string_view step) {
  return std::format("/threads/{}/{}", client::percent_encode(id), step);
}

}  // namespace

async::Task<ApiResult<void>> run(Verb verb, Target target, client::Client client) {
  using server::api::OkResponse;
  if (verb.on_sender() && !target.sender) {
    co_return std::unexpected(ApiError::message(std::string(kNoSender)));
  }
  if (verb.on_file() && !target.file) {
    co_return std::unexpected(ApiError::message(target.id + ": not an attachment"));
  }
  if (const auto* screen = verb.as<verbs::Screen>()) {
    co_return done(co_await client.json<OkResponse>(
        Method::post, "/screen",
        server::api::ScreenRequest{.sender = *target.sender, .verdict = screen->verdict}));
  }
  if (const auto* route = verb.as<verbs::Route>()) {
    co_return done(co_await client.json<OkResponse>(
        Method::post, "/route",
        server::api::RouteRequest{.sender = *target.sender, .view = route->view}));
  }
  if (const auto* move = verb.as<verbs::Move>()) {
    co_return done(co_await client.json<OkResponse>(Method::post, thread_path(target.id, "move"),
                                                    server::api::ThreadMoveRequest{move->view}));
  }
  // Leaving Later uses the same call as entering it, with an explicit null in place of the state's
  // name.
  if (verb.is<verbs::Unlater>()) {
    co_return done(co_await client.move_to_state(
        {.message_id = target.id, .state = json::Patch<std::string>::null()}));
  }
  if (const auto* later = verb.as<verbs::Later>()) {
    co_return done(co_await client.move_to_state({.message_id = target.id,
                                                  .state = std::string("later"),
                                                  .until = later->until,
                                                  .cancel = later->cancel}));
  }
  if (const auto* read = verb.as<verbs::Read>()) {
    // The two directions differ: marking seen has its own client method, while unseen is posted to
    // the thread's path.
    if (read->seen) co_return done(co_await client.mark_thread_seen(target.id));
    co_return done(co_await client.json<OkResponse>(Method::post, thread_path(target.id, "unseen"),
                                                    server::api::ThreadSeenRequest{}));
  }
  if (const auto* pin = verb.as<verbs::Pin>()) {
    co_return done(co_await client.request<OkResponse>(
        thread_path(target.id, pin->pinned ? "pin" : "unpin"), Method::post));
  }
  // Both verbs use the same call with commit set, and only the action word tells them apart.
  if (verb.is<verbs::Trash>() || verb.is<verbs::Delete>()) {
    co_return done(co_await client.write_back(
        target.id, verb.is<verbs::Trash>() ? "trash" : "delete", {.commit = true}));
  }
  if (const auto* drop = verb.as<verbs::DropDraft>()) {
    // A draft that was not stored has nothing to remove at the service, so this counts as done.
    if (!drop->stored) co_return ApiResult<void>();
    co_return done(co_await client.drop_draft(target.id));
  }
  // The target is this coroutine's own copy, so its file can be moved out.
  if (verb.is<verbs::Open>()) co_return co_await files::open(*std::move(target.file), client);
  // The name the file was saved under is not passed on. A dismissed dialog comes back as an error,
  // cancelled, which the caller has to tell from a failure.
  auto saved = co_await files::save(*std::move(target.file), client);
  if (!saved) co_return std::unexpected(std::move(saved).error());
  co_return ApiResult<void>();
}

}  // namespace zarno::main_view
