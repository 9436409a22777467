/*
 * Finds, merges and reports missing values by their runtime type. Lookups scan one list from the
 * front, and merging replaces a value of a type already held, so no type appears twice.
 */
#include "platform/src/http/extensions.hpp"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

#include "platform/src/http/rejection.hpp"

namespace platform::http {

std::any* Extensions::find(const std::type_info& type) {
  for (auto& value : values_) {
    if (value.type() == type) return &value;
  }
  return nullptr;
}

void Extensions::merge(Extensions other) {
  for (auto& value : other.values_) {
    if (auto* held = find(value.type())) {
      *held = std::move(value);
    } else {
      values_.push_back(std::move(value));
    }
  }
}

Error Extensions::missing(const std::type_info& type) {
  int status = 0;
  // The demangler allocates with malloc, hence std::free as the deleter. When it fails, the raw
  // type name goes into the message.
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return {Rejection::missing_extension,
          std::format("the request carries no {}", status == 0 ? name.get() : type.name())};
}

}  // namespace platform::http
