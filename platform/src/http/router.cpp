/*
 * Keeps a table of shared, constant entries and finds the one a request reaches. A path is split
 * and compared with every template; the most specific match fixes the shape, and the method then
 * picks among the entries of that shape. `dispatch` puts the match on the request and runs layers
 * and handler, while `admit` makes the same match from the head and runs the gates. Both pass the
 * entry on by shared pointer, so work under way does not depend on the router that started it.
 */
#include "platform/src/http/router.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <ranges>
#include <stdexcept>

#include "platform/src/http/rejection.hpp"
#include "platform/src/http/target.hpp"
#include "platform/src/log.hpp"

namespace platform::http {
namespace {

// One segment of a path template: literal text, or the name of a parameter.
struct Segment {
  std::string text;
  bool parameter = false;

  bool operator==(const Segment&) const = default;
};

// Only capitals pass, so "get" is refused. The test for empty is needed because `all_of` holds for
// an empty range.
bool is_method(std::string_view method) {
  return !method.empty() &&
         std::ranges::all_of(method, [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool is_parameter_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// "/threads/{id}" gives the literal "threads" and the parameter "id"; "/" gives no segments. A
// trailing slash counts: "/a/" gives "a" and an empty literal, so it is a different template from
// "/a".
std::vector<Segment> parse_template(std::string_view path) {
  const auto refuse = [&](std::string_view why) {
    throw std::invalid_argument(std::format("the route {} {}", quoted(path), why));
  };
  if (!path.starts_with('/')) refuse("does not start with \"/\"");
  std::vector<Segment> segments;
  if (path == "/") return segments;
  for (const auto range : std::views::split(path.substr(1), '/')) {
    const std::string_view piece(range);
    if (piece.starts_with('{') || piece.ends_with('}')) {
      // A lone "{" or "}" yields an empty name, refused below, instead of a length that wraps
      // below zero.
      const auto name = piece.size() >= 2 ? piece.substr(1, piece.size() - 2) : std::string_view();
      if (!piece.starts_with('{') || !piece.ends_with('}') || !is_parameter_name(name)) {
        refuse("has a malformed parameter");
      }
      // The comparison covers the kind as well as the text, so a literal "id" may stand beside
      // "{id}".
      if (std::ranges::contains(segments, Segment{std::string(name), true})) {
        refuse("names a parameter twice");
      }
      segments.push_back({std::string(name), true});
    } else {
      if (piece.find_first_of("{}") != piece.npos) refuse("has a brace inside a segment");
      segments.push_back({std::string(piece), false});
    }
  }
  return segments;
}

// Parameter names do not count: "/t/{id}" and "/t/{thread}" have the same shape, while a different
// number of segments never does.
bool same_shape(const std::vector<Segment>& a, const std::vector<Segment>& b) {
  return std::ranges::equal(a, b, [](const Segment& x, const Segment& y) {
    return x.parameter == y.parameter && (x.parameter || x.text == y.text);
  });
}

// An empty segment never fills a parameter, though it does equal an empty literal.
bool matches(const std::vector<Segment>& pattern, const std::vector<std::string>& segments) {
  return std::ranges::equal(pattern, segments, [](const Segment& want, const std::string& have) {
    return want.parameter ? !have.empty() : want.text == have;
  });
}

// Whether `a` is the more specific of two templates that match the same path: the first segment
// in which they differ is literal in `a`.
bool more_specific(const std::vector<Segment>& a, const std::vector<Segment>& b) {
  // Indexing `b` by the size of `a` relies on both having matched one path, which makes them
  // equally long. For "/a/b", the template "/a/{x}" beats "/{y}/b" at the first segment.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].parameter != b[i].parameter) return !a[i].parameter;
  }
  return false;
}

void report_escape(const Route& route, std::string_view what) {
  log::error("panic", "a handler threw",
             {{"method", route.method}, {"path", route.path}, {"error", what}});
}

}  // namespace

struct Router::Entry {
  // Held apart from the entry, so the copies that `layer` and `gate` make share one Route and
  // pointers given out by `routes` stay good across them.
  std::shared_ptr<const Route> route;
  std::vector<Segment> segments;
  Handler handler;
  std::vector<Layer> layers;  // Innermost first.
  std::vector<Gate> gates;    // Innermost first.
};

// What a request found: the route it reaches, or why it reaches none.
struct Router::Match {
  // Null when no route is reached; `unmatched` then reads the reason from `bad_path` and `allow`.
  std::shared_ptr<const Entry> entry;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::string> segments;
  std::vector<std::string> allow;  // Set when the template matched but not the method.
  std::optional<Error> bad_path;
};

Router::Router() = default;
// Copies the pointers, not the entries. A layer or gate added to one copy replaces that copy's
// pointers and leaves the other as it was.
Router::Router(const Router&) = default;
Router::Router(Router&&) noexcept = default;
Router& Router::operator=(const Router&) = default;
Router& Router::operator=(Router&&) noexcept = default;
Router::~Router() = default;

Router& Router::route(std::string_view method, std::string_view path, Handler handler,
                      RouteOptions options) {
  if (!is_method(method)) {
    throw std::invalid_argument(std::format("the method {} is not a method", quoted(method)));
  }
  auto entry = std::make_shared<Entry>();
  entry->segments = parse_template(path);
  entry->route = std::make_shared<const Route>(Route{
      .method = std::string(method),
      .path = std::string(path),
      .meta = std::move(options.meta),
      .body_limit = options.body_limit,
      .reads_body = options.reads_body,
      .streams = options.streams,
  });
  entry->handler = std::move(handler);
  for (const auto& other : entries_) {
    if (other->route->method == method && same_shape(other->segments, entry->segments)) {
      throw std::invalid_argument(
          std::format("{} {} is routed twice, also as {}", method, path, other->route->path));
    }
  }
  // Added only after every check, so a throw leaves the table unchanged.
  entries_.push_back(std::move(entry));
  return *this;
}

Router& Router::layer(Layer layer) {
  for (auto& entry : entries_) {
    // The entry may be shared with another router or a running request, so a changed copy takes
    // its place.
    auto wrapped = std::make_shared<Entry>(*entry);
    wrapped->layers.push_back(layer);
    entry = std::move(wrapped);
  }
  return *this;
}

Router& Router::gate(Gate gate) {
  for (auto& entry : entries_) {
    auto wrapped = std::make_shared<Entry>(*entry);
    wrapped->gates.push_back(gate);
    entry = std::move(wrapped);
  }
  return *this;
}

Router& Router::merge(const Router& other) {
  for (const auto& entry : other.entries_) {
    for (const auto& mine : entries_) {
      if (mine->route->method == entry->route->method &&
          same_shape(mine->segments, entry->segments)) {
        throw std::invalid_argument(
            std::format("{} {} is in both routers", entry->route->method, entry->route->path));
      }
    }
    // The entry is shared, so it brings its gates along with its layers.
    entries_.push_back(entry);
  }
  return *this;
}

std::vector<const Route*> Router::routes() const {
  std::vector<const Route*> routes;
  routes.reserve(entries_.size());
  for (const auto& entry : entries_) routes.push_back(entry->route.get());
  return routes;
}

Router::Match Router::match(std::string_view method, std::string_view path) const {
  auto segments = split_path(path);
  if (!segments) return {.bad_path = std::move(segments).error()};

  const Entry* best = nullptr;
  for (const auto& entry : entries_) {
    if (!matches(entry->segments, *segments)) continue;
    // Between templates of the same shape neither is more specific, so the first one added stays;
    // only its shape matters below.
    if (best == nullptr || more_specific(entry->segments, best->segments)) best = entry.get();
  }
  if (best == nullptr) return {};

  Match found;
  std::shared_ptr<const Entry> get;
  for (const auto& entry : entries_) {
    // Less specific templates are not tried for the method. With "GET /a/{x}" and "POST /a/b", a
    // GET of "/a/b" ends with `allow` holding just POST, hence a 405.
    if (!same_shape(entry->segments, best->segments)) continue;
    const auto& own = entry->route->method;
    if (own == method) found.entry = entry;
    if (own == "GET") get = entry;
    found.allow.push_back(own);
  }
  // Runs after the loop so that a HEAD route of the same shape wins wherever it stands in the
  // table.
  if (found.entry == nullptr && method == "HEAD") found.entry = get;
  if (get != nullptr && !std::ranges::contains(found.allow, "HEAD")) {
    found.allow.insert(std::ranges::find(found.allow, "GET") + 1, "HEAD");
  }
  if (found.entry == nullptr) return found;

  found.allow.clear();
  for (std::size_t i = 0; i < best->segments.size(); ++i) {
    if (best->segments[i].parameter) {
      // The name comes from the entry reached, not from `best`, as the two may name it
      // differently: with "GET /t/{id}" and "POST /t/{thread}", a POST to "/t/5" gets thread =
      // "5".
      found.params.emplace_back(found.entry->segments[i].text, (*segments)[i]);
    }
  }
  // Moved out last, since the loop above copies values from it.
  found.segments = *std::move(segments);
  return found;
}

std::optional<std::size_t> Router::body_limit(std::string_view method,
                                              std::string_view path) const {
  const auto found = match(method, path);
  // An empty result means that the route has no limit, unlike the default given when no route is
  // reached.
  return found.entry != nullptr ? found.entry->route->body_limit : default_body_limit;
}

namespace {

template <class T>
Task<T> ready(T value) {
  co_return value;
}

}  // namespace

Response Router::unmatched(const Match& found) {
  if (found.bad_path) return rejection_response(*found.bad_path);
  if (found.allow.empty()) return Response(404);
  Response refused(405);
  std::string allow;
  for (const auto& method : found.allow) allow += (allow.empty() ? "" : ", ") + method;
  refused.headers().set("allow", std::move(allow));
  return refused;
}

// Not a coroutine itself: matching is done during the call, and the task returned holds only the
// entry and the request.
Task<Response> Router::dispatch(Request request) const {
  auto found = match(request.method(), request.path());
  if (found.entry == nullptr) return ready(unmatched(found));
  const auto& limit = found.entry->route->body_limit;
  // A body of exactly the limit passes. One over it is marked as rejected, and the layers and
  // handler still run.
  if (request.body() && limit && request.body()->size() > *limit) {
    request.reject_body(
        Error(Rejection::body_too_large,
              std::format("the request body is over the limit of {} bytes", *limit)));
  }
  request.segments_ = std::move(found.segments);
  request.route_ = found.entry->route;
  request.params_ = std::move(found.params);
  return run(std::move(found.entry), std::move(request));
}

Task<Admission> Router::admit(Request head) const {
  auto found = match(head.method(), head.path());
  if (found.entry == nullptr) return ready(Admission{.refusal = unmatched(found)});
  const auto& route = *found.entry->route;
  Admission admitted{
      .reads_body = route.reads_body, .body_limit = route.body_limit, .streams = route.streams};
  if (found.entry->gates.empty()) return ready(std::move(admitted));
  // Gates can read the route from the head; parameters and segments are not filled in here.
  head.route_ = found.entry->route;
  return pass_gates(std::move(found.entry), std::move(head), std::move(admitted));
}

Task<Admission> Router::pass_gates(std::shared_ptr<const Entry> entry, Request head,
                                   Admission admitted) {
  for (auto gate = entry->gates.rbegin(); gate != entry->gates.rend(); ++gate) {
    auto verdict = co_await (*gate)(head);
    // Gathered before the refusal is looked at, so a gate that refuses still has its holders
    // counted.
    std::ranges::move(verdict.holders, std::back_inserter(admitted.holders));
    admitted.found.merge(std::move(verdict.found));
    if ((admitted.refusal = std::move(verdict.refusal))) break;
  }
  co_return admitted;
}

Task<Response> Router::run(std::shared_ptr<const Entry> entry, Request request) {
  try {
    // Awaited inside the try so that what the task throws lands in the handlers below. `entry` is
    // not moved, because they report its route.
    co_return co_await call(entry, 0, std::move(request));
  } catch (const async::Cancelled&) {
    // Must come before the general handlers, or `catch (...)` would turn a cancellation into a
    // 500.
    throw;
  } catch (const std::exception& escaped) {
    report_escape(*entry->route, escaped.what());
  } catch (...) {
    report_escape(*entry->route, "an exception of unknown type");
  }
  co_return Response::text(500, "internal error");
}

// Layers are stored innermost first, so depth counts from the back: with A added before B, depth 0
// runs B, depth 1 runs A and depth 2 the handler.
Task<Response> Router::call(const std::shared_ptr<const Entry>& entry, std::size_t depth,
                            Request request) {
  if (depth == entry->layers.size()) return entry->handler(std::move(request));
  const auto& layer = entry->layers[entry->layers.size() - 1 - depth];
  // The continuation owns a copy of the pointer, so the entry lives as long as a layer keeps it. A
  // layer that never calls it answers alone.
  return layer(std::move(request),
               [entry, depth](Request inner) { return call(entry, depth + 1, std::move(inner)); });
}

}  // namespace platform::http
