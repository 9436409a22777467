/*
 * Pins the exact JSON that clients get for errors and for a few records shared by the routes. The
 * ApiError tests build errors from fixed statuses, from an internal Error and from a ReplicaError,
 * then compare the finished response or the error value itself. The record tests compare written
 * text byte for byte, so key order and the form of an absent value count as behaviour. Reading is
 * checked through OkResponse, with must and must_fail unwrapping the result.
 */
#include "server/src/api/error.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/src/api/records.hpp"

namespace zarno::server::api {
namespace {

using bucket::replica::ReplicaError;
using bucket::replica::ReplicaErrorKind;

// An empty message still writes its error key, while an unset code or requestId drops out together
// with its key.
TEST(ApiError, AnswersItsStatusWithABodyThatLeavesAbsentKeysOut) {
  const struct {
    ApiError error;
    int status;
    std::string_view body;
  } cases[] = {
      {ApiError::unauthorized(), 401, R"({"error":"unauthorized"})"},
      {ApiError::bad_request(""), 400, R"({"error":""})"},
      {ApiError::conflict("stale"), 409, R"({"error":"stale"})"},
      {ApiError::coded(403, "role", "no"), 403, R"({"error":"no","code":"role"})"},
      {ApiError{503, "later", "workspace_starting", "r1"}, 503,
       R"({"error":"later","code":"workspace_starting","requestId":"r1"})"},
  };
  for (const auto& [error, status, body] : cases) {
    const auto response = error.into_response();
    EXPECT_EQ(response.status(), status) << body;
    EXPECT_EQ(response.body(), body);
    EXPECT_EQ(response.headers().get("content-type"), "application/json");
  }
}

// The context wraps the first error, so "open bucket" is outermost and "disk full" stays out of
// the answer.
TEST(ApiError, ShowsOnlyTheOutermostTextOfAnInternalError) {
  const Error error = Error("disk full").context("open bucket");
  EXPECT_EQ(ApiError::internal(error).into_response().body(), R"({"error":"open bucket"})");
}

TEST(ApiError, TakesTheStatusOfAReplicaErrorFromItsKindAndKeepsItsCode) {
  const auto conflict =
      ApiError::from(ReplicaError("epoch moved", "epoch_changed", ReplicaErrorKind::conflict));
  EXPECT_EQ(conflict, ApiError::coded(409, "epoch_changed", "epoch moved"));
  const auto internal = ApiError::from(ReplicaError::internal("broken"));
  EXPECT_EQ(internal, ApiError::coded(500, "internal_error", "broken"));
}

TEST(SharedRecords, WriteTheirKeysInOrderAndAbsentValuesAsTheirFormsSay) {
  EXPECT_EQ(json::write(NoteVersion{.text = std::nullopt, .version = "3"}),
            R"({"text":null,"version":"3"})");
  // The inner braces fill the NameVersion held in current.
  EXPECT_EQ(json::write(VersionConflictOf<NameVersion>{"rename_changed", "changed", {"n", "2"}}),
            R"({"code":"rename_changed","error":"changed","current":{"name":"n","version":"2"}})");
  EXPECT_EQ(json::write(WorkspacesResponse{}), R"({"workspaces":[]})");
  EXPECT_EQ(json::write(AuthConfigResponse{}),
            R"({"issuer":"","client_id":"","scopes":["openid","email","profile"]})");
}

TEST(SharedRecords, ReadOkResponseFromAnObjectOrAOneElementArray) {
  EXPECT_TRUE(must(json::read<OkResponse>(R"({"ok":true,"extra":1})")).ok);
  EXPECT_TRUE(must(json::read<OkResponse>("[true]")).ok);
  // In turn: the field is missing, the array has one element too many, and the key comes twice.
  for (const auto* refused : {"{}", "[true,false]", R"({"ok":true,"ok":false})"}) {
    EXPECT_FALSE(json::read<OkResponse>(refused)) << refused;
  }
  EXPECT_NE(must_fail(json::read<OkResponse>("7")).text().find("struct OkResponse"),
            std::string::npos);
}

}  // namespace
}  // namespace zarno::server::api
