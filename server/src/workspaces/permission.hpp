#pragma once

#include <cstdint>
#include <string_view>

#include "platform/src/json/record.hpp"

namespace zarno::server {

// What a connected assistant needs to be allowed to do something, or that it may not do it.
enum class Permission : std::uint8_t {
  read,
  drafts,
  organize,
  senders,
  rules_settings,
  people,
  send,
  destructive,
  assistant_disabled,
};

// The wire name of a permission; empty for assistant_disabled, which has none. Pure.
std::string_view permission_name(Permission permission);

// The wire names; assistant_disabled has none and is never written.
constexpr auto json_enumeration(Permission) {
  return json::enumeration<Permission>({{Permission::read, "read"},
                                        {Permission::drafts, "drafts"},
                                        {Permission::organize, "organize"},
                                        {Permission::senders, "senders"},
                                        {Permission::rules_settings, "rules_settings"},
                                        {Permission::people, "people"},
                                        {Permission::send, "send"},
                                        {Permission::destructive, "destructive"}});
}

// How one permission is set for a connection.
enum class Mode : std::uint8_t { off, ask_every_time, allow_always };

constexpr auto json_enumeration(Mode) {
  return json::enumeration<Mode>({{Mode::off, "off"},
                                  {Mode::ask_every_time, "ask_every_time"},
                                  {Mode::allow_always, "allow_always"}});
}

// The eight settings of one assistant connection, with the values of a connection that has set
// none. Settings stored before "people" existed read it as asking every time.
struct Permissions {
  Mode read = Mode::allow_always;
  Mode drafts = Mode::allow_always;
  Mode organize = Mode::allow_always;
  Mode senders = Mode::ask_every_time;
  Mode rules_settings = Mode::ask_every_time;
  Mode people = Mode::ask_every_time;
  Mode send = Mode::off;
  Mode destructive = Mode::off;

  bool operator==(const Permissions&) const = default;

  // The setting of one permission; off for assistant_disabled.
  Mode of(Permission permission) const;

  static constexpr auto fields = json::fields(
      json::field("read", &Permissions::read), json::field("drafts", &Permissions::drafts),
      json::field("organize", &Permissions::organize),
      json::field("senders", &Permissions::senders),
      json::field("rules_settings", &Permissions::rules_settings),
      json::field("people", &Permissions::people)
          .described("Invite people, change their role and remove them. Missing in settings "
                     "saved before it\n existed, which ask every time.")
          .defaulted(),
      json::field("send", &Permissions::send),
      json::field("destructive", &Permissions::destructive));
};

}  // namespace zarno::server
