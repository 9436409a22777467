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

}  // namespace zarno::server
