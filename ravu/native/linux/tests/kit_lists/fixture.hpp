#pragma once

#include <format>
#include <string>
#include <string_view>

#include "ravu/native/linux/tests/nodes/fixture.hpp"

// The inbox list the list tests drive: node 1, a list whose rows are items (node 2) showing a
// subject (node 3) from the row's "subject".
namespace ravu::native::testing {

inline std::string inbox_op(std::string_view props, std::string_view extra = "") {
  return create_op(
      1, 0, "list", props,
      std::format(
          R"("id":"inbox","events":["select","end"],"template":[{{"node":2,"index":0,"kind":"item","props":{{"unread":{{"field":"unread"}}}},"events":["activate"],"template":[{{"node":3,"index":0,"kind":"text","id":"subject","props":{{"text":{{"field":"subject"}}}}}}]}}]{}{})",
          extra.empty() ? "" : ",", extra));
}

// The list "inbox" (node 1, with these props) whose row template is the item given as JSON.
inline std::string inbox_of(std::string_view item, std::string_view props = "{}") {
  return create_op(1, 0, "list", props, std::format(R"("id":"inbox","template":[{}])", item));
}

// A row operation on node 1.
inline std::string insert_op(int index, std::string_view key, std::string_view row) {
  return std::format(R"({{"op":"insert","node":1,"index":{},"key":"{}","row":{}}})", index, key,
                     row);
}
inline std::string subject_row(std::string_view subject) {
  return std::format(R"({{"subject":"{}"}})", subject);
}

}  // namespace ravu::native::testing
