#pragma once

#include <string>

#include "platform/src/json/value.hpp"
#include "src/client/client.hpp"

// How a reply that the pipeline has in hand is judged: whether its status is a success, and the
// one JSON value that the caller's type is then read from. Shared by every request; pure.
namespace zarno::client {

// Accepts a 200; a 202 only to POST "/sync"; a 204 only to DELETE "/me" or of an "/assistants/"
// path (an empty reply). An accepted text reply is parsed; a binary one becomes the object
// {"base64", "mimeType", "size"}. Any other status fails with the server's "error" text, the path
// and the status, or for 401 the path and the rejected token; "/workspaces" refused with 401 or
// 403 is Refused; any other 404 is Absent.
ApiResult<Reply> accept(std::string path, Method method, bool binary, HttpResponse reply);

// Whether a hosted 401's body says that the person's account was deleted.
bool says_account_deleted(const json::Value& body);

}  // namespace zarno::client
