#pragma once

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/state.hpp"

// The routes of a demo server, mounted only on a router built in demo mode and never
// documented: generating the demo workspace afresh, and delivering a message as new mail.
namespace zarno::server::api {

// POST /__reset: replaces the selected workspace's data with the generated demo workspace and
// answers `DemoResetResponse` once that is done, its notice telling that copies mirroring the
// workspace do not follow the reset; 404 on a router state that is not in demo mode.
http::Task<http::Response> reset(ApiState state, http::Request request);

// POST /__receive: stores the body, a message's text, as new mail in the demo inbox and announces
// the messages newly stored to the event stream's arrival readers.
http::Task<http::Response> receive_demo(ApiState state, http::Request request);

}  // namespace zarno::server::api
