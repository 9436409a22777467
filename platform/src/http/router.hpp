#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/http/route.hpp"

namespace platform::http {

// What answers a request that matched a route.
using Handler = std::function<Task<Response>(Request)>;
// The rest of the chain behind a layer: the inner layers and the handler.
using Next = std::function<Task<Response>(Request)>;
// A layer around routes: it may change the request, answer in the handler's place, or look at the
// response on its way out. It sees the matched route on the request.
using Layer = std::function<Task<Response>(Request, Next)>;
// Whom a request is made for, as a gate tells it: a key, with the most of its requests that a
// server works on at once and the most of its streams that it keeps open.
struct Holder {
  std::string key;
  std::size_t most_at_work = 0;
  std::size_t most_streams = 0;
};

// A gate's word on the head of a request: an answer refuses it in the handler's place, so that
// a body it carries is never read; whom it is made for; and what it found out on the way (who
// signed in), which the request then carries to its layers so that they need not find it again.
struct Verdict {
  std::optional<Response> refusal;
  std::vector<Holder> holders;
  Extensions found;
};

// A check of a request's head before the server reads its body. It sees the matched route on the
// request.
using Gate = std::function<Task<Verdict>(Request)>;

// What the routes say of a request from its head alone, before the server reads its body.
struct Admission {
  // The answer to give at once in the handler's place; the body is then never read.
  std::optional<Response> refusal;
  // Whether the route reads the body, and the most it reads.
  bool reads_body = true;
  std::optional<std::size_t> body_limit = default_body_limit;
  // Whether it answers with a stream.
  bool streams = false;
  // Whom the gates say it is made for, and what they found, for the request to carry.
  std::vector<Holder> holders;
  Extensions found;
};

// The routes of a server, each a method, a path template, a handler, the layers around it and
// what it carries for them. A value: its owner builds it on one thread, then shares it (the server
// holds it by a shared pointer that can be exchanged while it serves). `dispatch` may then be
// called from any thread, in-process with no socket or by the server.
//
// A template's segments are literal text or a parameter "{name}" that takes one whole segment.
// The request path is split at "/" before it is percent-decoded, so "%2F" inside a message id stays
// in its segment. Where several templates match, a literal segment beats a parameter, from the
// left. A path that matches no template is answered 404; one whose template lacks the method, 405
// with the template's methods in "allow". A HEAD request is served by the GET route when there is
// no HEAD route.
class Router {
 public:
  Router();
  Router(const Router&);
  Router(Router&&) noexcept;
  Router& operator=(const Router&);
  Router& operator=(Router&&) noexcept;
  ~Router();

  // Adds a route. A malformed method or template, or a second route of the same method for the
  // same template, is a bug in the caller and throws std::invalid_argument.
  Router& route(std::string_view method, std::string_view path, Handler handler,
                RouteOptions options = {});

  // Wraps every route added so far, outside the layers they already have; routes added later do
  // not get it. Requests that match no route never pass a layer.
  Router& layer(Layer layer);

  // Puts the gate before every route added so far, outside the gates they already have; routes
  // added later do not get it. Gates run only on a server (see `admit`).
  Router& gate(Gate gate);

  // Adds the other router's routes after this one's, with their layers. The same method for the
  // same template in both throws std::invalid_argument.
  Router& merge(const Router& other);

  // The routes in the order they were added.
  std::vector<const Route*> routes() const;

  // The body limit of the route that a request with this method and raw path would reach; the
  // default limit when it would reach none.
  std::optional<std::size_t> body_limit(std::string_view method, std::string_view path) const;

  // What the routes say of the head of a request: a path that matches no route, or a method that
  // its route lacks, is refused as `dispatch` would answer it; otherwise the route's gates run,
  // outermost first, the first refusal ends them, and every gate's holders are gathered. The
  // server asks before it reads a body; a request dispatched in-process passes no gate.
  Task<Admission> admit(Request head) const;

  // Answers the request: matches it, refuses a body over the route's limit (the handler gets the
  // rejection), and runs the route's layers and handler. The task does not refer to the router, so
  // the router may be replaced while it runs. An exception that escapes the handler other than a
  // cancellation is a bug: it is reported and answered 500.
  Task<Response> dispatch(Request request) const;

 private:
  struct Entry;
  struct Match;
  Match match(std::string_view method, std::string_view path) const;
  static Response unmatched(const Match& found);
  static Task<Response> run(std::shared_ptr<const Entry> entry, Request request);
  static Task<Admission> pass_gates(std::shared_ptr<const Entry> entry, Request head,
                                    Admission admitted);
  static Task<Response> call(const std::shared_ptr<const Entry>& entry, std::size_t depth,
                             Request request);

  std::vector<std::shared_ptr<const Entry>> entries_;
};

}  // namespace platform::http
