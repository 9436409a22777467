#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

// True when the two header names are the same, ASCII letters compared without case.
bool same_name(std::string_view a, std::string_view b);

// True for a token of HTTP: a header name or a method, made of letters, digits and !#$%&'*+-.^_`|~.
bool is_token(std::string_view text);

// True for a header value that may be written as it is: tabs, visible characters and bytes of 128
// and above, with no other control character (so no CR or LF that could add a line).
bool is_field_value(std::string_view value);

// The header fields of a request or a response, in the order they came or were added. Names are
// kept as written and compared without regard to ASCII case. A plain value: no thread rules.
class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Field> fields);

  // Appends a field, keeping any of the same name.
  void add(std::string name, std::string value);
  // Replaces every field of this name with one.
  void set(std::string name, std::string value);
  void remove(std::string_view name);

  // The value of the first field of this name.
  std::optional<std::string_view> get(std::string_view name) const;
  // The values of every field of this name, in order.
  std::vector<std::string_view> get_all(std::string_view name) const;
  bool contains(std::string_view name) const { return get(name).has_value(); }

  bool empty() const { return fields_.empty(); }
  std::size_t size() const { return fields_.size(); }
  std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
  std::vector<Field>::const_iterator end() const { return fields_.end(); }

  bool operator==(const Headers&) const = default;

 private:
  std::vector<Field> fields_;
};

}  // namespace platform::http
