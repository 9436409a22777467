/*
 * Declares the plug-in's commands and the permissions that guard them. The two lists are tied by
 * strings alone: each command names its allowing permission, and that permission names the command
 * in turn.
 */
#include "ravu/plugins/http/src/http_plugin.hpp"

#include "ravu/plugins/http/src/event_stream.hpp"
#include "ravu/plugins/http/src/requests.hpp"

namespace ravu::plugins::http {

// A new command needs its entry here, an allowing permission below and a place in the list of
// "http:deny-request", or that denial would not cover it.
std::vector<plugin::AsyncCommandDescriptor> HttpPlugin::async_commands() const {
  return {
      plugin::async_command("http:request", "http:allow-request", request),
      plugin::async_command("http:get", "http:allow-get", get),
      plugin::async_command("http:post", "http:allow-post", post),
      plugin::async_command("http:open-event-stream", "http:allow-event-stream", open_event_stream),
  };
}

std::vector<capability::PermissionDescriptor> HttpPlugin::permissions() const {
  // Marks a permission as taking scopes of kind "http", the kind under which the handlers
  // authorize their URLs. The denying permission stays without it, as it refuses the commands
  // whatever the URL.
  auto scoped = [](capability::PermissionDescriptor descriptor) {
    descriptor.scope_kind = "http";
    return descriptor;
  };
  return {
      scoped(plugin::permission("http:allow-request",
                                "Allows making HTTP requests within configured network scopes",
                                {"http:request"}, {})),
      plugin::permission("http:deny-request", "Denies all HTTP requests", {},
                         {"http:request", "http:get", "http:post", "http:open-event-stream"}),
      scoped(plugin::permission("http:allow-get",
                                "Allows HTTP GET requests within configured network scopes",
                                {"http:get"}, {})),
      scoped(plugin::permission("http:allow-post",
                                "Allows HTTP POST requests within configured network scopes",
                                {"http:post"}, {})),
      scoped(
          plugin::permission("http:allow-event-stream",
                             "Allows opening HTTP event streams within configured network scopes",
                             {"http:open-event-stream"}, {})),
  };
}

}  // namespace ravu::plugins::http
