/*
 * Builds crash reports as plain values and converts them to JSON. build_envelope fills what all
 * kinds share from the identity and, if given, a flight image, whose records pass through event;
 * callers then add frames, modules or a repeat count, and write serializes the result. Message
 * text goes through report_message, which removes private parts before it limits the length. The
 * module list has its own writer and reader, because it is also stored as a separate file that the
 * next run reads back.
 */
#include "ravu/plugins/crash/src/envelope.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <format>

#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/diagnostics/scrub.hpp"
#include "ravu/plugins/crash/src/native_crash.hpp"

namespace ravu::plugins::crash {
namespace {

constexpr std::string_view log_target = "ravu.crash";
constexpr std::size_t message_limit = 1024;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Every http or https URL keeps its scheme and authority; what follows from the first "/", "?"
// or "#" up to the next white space becomes "/[redacted]".
std::string redact_url_paths(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    // Length of the matched scheme prefix, 8 or 7; 0 means that no URL starts at this byte, which
    // is then copied alone.
    std::size_t scheme = 0;
    if (platform::text::starts_with_ascii_case(text.substr(at), "https://")) {
      scheme = 8;
    } else if (platform::text::starts_with_ascii_case(text.substr(at), "http://")) {
      scheme = 7;
    }
    if (scheme == 0) {
      out += text[at++];
      continue;
    }
    auto end = at + scheme;
    while (end < text.size() && !is_space(text[end]) && text[end] != '/' && text[end] != '?' &&
           text[end] != '#') {
      ++end;
    }
    // Nothing to redact here: the authority is empty, or the URL ends right after it. The copied
    // part holds at least the scheme, so at moves forward and the outer loop ends.
    if (end == at + scheme || end == text.size() || is_space(text[end])) {
      out.append(text.substr(at, end - at));
      at = end;
      continue;
    }
    out.append(text.substr(at, end - at));
    out += "/[redacted]";
    while (end < text.size() && !is_space(text[end])) ++end;
    at = end;
  }
  return out;
}

// Copies the bytes instead of casting the pointer, since the byte array promises no alignment for
// T. The offset is not checked: offset + sizeof(T) must stay within ring_header_size.
template <class T>
T header_value(const std::array<std::byte, diagnostics::ring_header_size>& header,
               std::size_t offset) {
  T value{};
  std::memcpy(&value, header.data() + offset, sizeof value);
  return value;
}

// The index in a row is the index in the record's fields, so the order of names here must follow
// the order in which the fields are recorded. Rows with fewer than four names are padded with
// empty ones: ("http", 1) gives "host", while ("batch", 1) and an unknown kind give "", which
// event replaces by "f1" and the like.
std::string_view field_name(std::string_view kind, std::size_t position) {
  struct Names {
    std::string_view kind;
    std::array<std::string_view, 4> names;
  };
  static constexpr std::array<Names, 8> table{{
      {"view", {"view", "open"}},
      {"action", {"view", "node", "event", "input_len"}},
      {"batch", {"apply_ms"}},
      {"command", {"cmd", "duration_ms", "status"}},
      {"http", {"method", "host", "status", "duration_ms"}},
      {"window", {"width", "height", "scale_x100", "dark"}},
      {"lifecycle", {"lifecycle"}},
      {"route", {"replace"}},
  }};
  for (const auto& row : table) {
    if (row.kind == kind && position < row.names.size()) return row.names[position];
  }
  return {};
}

json::Value tag_value(const TagValue& tag) {
  return std::visit(
      [](const auto& value) -> json::Value {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, double>) {
          // JSON has no NaN or infinity, so such a value is sent as null.
          return std::isfinite(value) ? json::Value(value) : json::Value(nullptr);
        } else {
          return json::Value(value);
        }
      },
      tag);
}

std::string hex16(std::uint64_t value) { return std::format("{:016x}", value); }

// An absent value becomes an explicit null, so the key is present in each frame.
json::Value optional_value(const auto& value) {
  return value ? json::Value(*value) : json::Value(nullptr);
}

}  // namespace

std::optional<Destination> destination(const config::CrashConfig& config) {
  if (!config.endpoint) return std::nullopt;
  // Without its trailing slashes the endpoint can take the events path with exactly one slash
  // between them. An endpoint made of slashes alone ends up empty and is refused below.
  std::string endpoint = *config.endpoint;
  while (endpoint.ends_with('/')) endpoint.pop_back();
  if (!config.ingest_key || config.ingest_key->empty() || endpoint.empty()) return std::nullopt;
  auto local = [&](std::string_view base) {
    return endpoint == base || endpoint.starts_with(std::string(base) + "/") ||
           endpoint.starts_with(std::string(base) + ":");
  };
  const bool https = endpoint.starts_with("https://") && endpoint.size() > 8;
  if (!https && !local("http://127.0.0.1") && !local("http://localhost")) {
    platform::log::warn(log_target, "crash endpoint is not HTTPS; crash reporting is off");
    return std::nullopt;
  }
  return Destination{endpoint + "/v1/events", *config.ingest_key};
}

// The build number, both git hashes and the toolkit version are not set here and keep their empty
// defaults.
Identity Identity::make(std::string_view app_id, std::string_view app_version,
                        const config::CrashConfig& config, std::uint64_t boot_id) {
  Identity identity;
  identity.build.app_id = app_id;
  identity.build.app_version = app_version;
  identity.build.channel = config.channel.value_or("");
  identity.env.os_version = os_version();
  // Wayland is tested first because a Wayland session with Xwayland usually sets both variables.
  // Only presence counts, not the value; with neither set the backend stays empty.
  if (std::getenv("WAYLAND_DISPLAY")) {
    identity.env.display_backend = "wayland";
  } else if (std::getenv("DISPLAY")) {
    identity.env.display_backend = "x11";
  }
  identity.boot_id = boot_id;
  return identity;
}

// The order matters. Cutting first could split a URL or another private text so that it is no
// longer recognized, and redaction can lengthen the text: a path of 2 bytes grows to the 11 of
// "/[redacted]". Cutting last makes the limit hold for the final text.
std::string report_message(std::string_view message) {
  return std::string(
      platform::utf8::cut_bytes(diagnostics::scrub_text(redact_url_paths(message)), message_limit));
}

// The first field, if it is a string, serves as the event's name and also stays in the detail. An
// "http" record with the fields "GET", "h", 200, 12 gets the name "GET" and the detail method
// "GET", host "h", status 200, duration_ms 12.
Event event(const diagnostics::RingEvent& record) {
  Event out{.kind = record.kind, .name = {}, .detail = {}};
  if (!record.fields.empty() && record.fields[0].is_string()) {
    out.name = record.fields[0].as_string();
  }
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    const auto& field = record.fields[i];
    // Null fields are left out, but i still counts them, so the names of later fields do not
    // shift.
    if (field.is_null()) continue;
    auto name = std::string(field_name(record.kind, i));
    if (name.empty()) name = std::format("f{}", i);
    // Nested arrays and objects are stored as their JSON text, which keeps the detail one level
    // deep.
    out.detail[name] =
        field.is_array() || field.is_object() ? json::Value(json::write(field)) : field;
  }
  return out;
}

Envelope build_envelope(const Identity& identity, std::string_view kind,
                        std::string_view signal_or_code, std::string_view message,
                        const std::optional<diagnostics::PriorFlight>& flight) {
  Envelope envelope;
  envelope.kind = kind;
  envelope.signal_or_code = signal_or_code;
  envelope.message = report_message(message);
  envelope.build = identity.build;
  envelope.env = identity.env;
  envelope.boot_id = identity.boot_id;
  // The flight image overrides the boot id, so a report about an earlier run is filed under that
  // run and not under the present one. Without an image the window keeps its defaults and there
  // are no events. The offsets below must match the header layout the ring is written with.
  if (flight) {
    const auto& header = flight->header;
    envelope.boot_id = header_value<std::uint64_t>(header, 8);
    envelope.window.width_px = header_value<std::uint32_t>(header, 136);
    envelope.window.height_px = header_value<std::uint32_t>(header, 140);
    const auto scale = header_value<std::uint16_t>(header, 144);
    // The header holds the scale in hundredths: 150 becomes 1.5, and 0, no scale recorded, becomes
    // 1.0.
    envelope.window.scale_factor = scale != 0 ? scale / 100.0 : 1.0;
    // With a width of 0 the scheme stays empty, because a zeroed byte 146 would otherwise read as
    // "light".
    if (envelope.window.width_px != 0) {
      envelope.window.scheme = header[146] == std::byte{1} ? "dark" : "light";
    }
    static constexpr std::array<std::string_view, 3> lifecycles = {"foreground", "suspended",
                                                                   "clean_exit"};
    const auto state = std::to_integer<std::size_t>(header[16]);
    // The byte comes from a file, so it is checked before it is used as an index; 3 or more leaves
    // the lifecycle empty.
    if (state < lifecycles.size()) envelope.window.lifecycle = lifecycles[state];
    for (const auto& record : flight->events) envelope.events.push_back(event(record));
  }
  return envelope;
}

std::string write(const Envelope& envelope) {
  json::Object out;
  out["schema_version"] = 1;
  // Sent as text because many JSON readers hold numbers as doubles, which are exact only up to
  // 2^53.
  out["boot_id"] = hex16(envelope.boot_id);
  out["kind"] = envelope.kind;
  out["signal_or_code"] = envelope.signal_or_code;
  out["fault_class"] = envelope.fault_class;
  out["message"] = envelope.message;
  const auto& b = envelope.build;
  out["build"] = json::Object{{"app_id", b.app_id},
                              {"app_version", b.app_version},
                              {"build_number", b.build_number},
                              {"app_git_sha", b.app_git_sha},
                              {"ravu_git_sha", b.ravu_git_sha},
                              {"channel", b.channel}};
  const auto& e = envelope.env;
  out["env"] = json::Object{{"os", e.os},
                            {"os_version", e.os_version},
                            {"arch", e.arch},
                            {"display_backend", e.display_backend},
                            {"toolkit_version", e.toolkit_version}};
  const auto& w = envelope.window;
  out["window"] = json::Object{{"width_px", w.width_px},         {"height_px", w.height_px},
                               {"scale_factor", w.scale_factor}, {"scheme", w.scheme},
                               {"form_factor", w.form_factor},   {"lifecycle", w.lifecycle},
                               {"uptime_ms", w.uptime_ms},       {"rss_mib", nullptr}};
  // Goes through write_modules so that the report and modules.json share one definition of a
  // module's keys.
  out["modules"] = json::parse(write_modules(envelope.modules)).value();
  json::Array frames;
  for (const auto& frame : envelope.frames) {
    frames.push_back(json::Object{{"ip", frame.ip},
                                  {"module_build_id", optional_value(frame.module_build_id)},
                                  {"relative_pc", optional_value(frame.relative_pc)},
                                  {"symbol", nullptr},
                                  {"file", nullptr},
                                  {"line", nullptr},
                                  {"in_app", frame.in_app},
                                  {"inlined", false}});
  }
  out["frames"] = std::move(frames);
  json::Array events;
  for (const auto& item : envelope.events) {
    events.push_back(json::Object{
        {"offset_ms", 0}, {"kind", item.kind}, {"name", item.name}, {"detail", item.detail}});
  }
  out["events"] = std::move(events);
  json::Object tags;
  for (const auto& [name, value] : envelope.tags) tags[name] = tag_value(value);
  out["tags"] = std::move(tags);
  out["repeat_count"] = envelope.repeat_count;
  return json::write(out);
}

std::string write_modules(const std::vector<ModuleImage>& modules) {
  json::Array list;
  for (const auto& m : modules) {
    list.push_back(json::Object{
        {"build_id", m.build_id}, {"name", m.name}, {"base_addr", m.base_addr}, {"size", m.size}});
  }
  return json::write(list);
}

// All or nothing: one malformed element discards the whole list, so addresses are not matched
// against a partial one. Unreadable text, such as the empty string passed for a missing file, also
// gives an empty list.
std::vector<ModuleImage> read_modules(std::string_view text) {
  auto value = json::parse(text);
  if (!value || !value->is_array()) return {};
  std::vector<ModuleImage> modules;
  for (const auto& element : value->as_array()) {
    const auto* object = element.if_object();
    if (!object) return {};
    const auto* build_id = object->if_contains("build_id");
    const auto* name = object->if_contains("name");
    const auto* base = object->if_contains("base_addr");
    const auto* size = object->if_contains("size");
    // Accepts a whole number in either integer form the parser may choose and refuses negative
    // ones, so the conversion to uint64 below stays in range.
    auto whole = [](const json::Value* v) {
      return v && (v->is_uint64() || (v->is_int64() && v->as_int64() >= 0));
    };
    if (!build_id || !build_id->is_string() || !name || !name->is_string() || !whole(base) ||
        !whole(size)) {
      return {};
    }
    modules.push_back({std::string(build_id->as_string()), std::string(name->as_string()),
                       base->to_number<std::uint64_t>(), size->to_number<std::uint64_t>()});
  }
  return modules;
}

}  // namespace ravu::plugins::crash
