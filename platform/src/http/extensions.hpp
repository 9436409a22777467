#pragma once

#include <any>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/src/error.hpp"

namespace platform::http {

// Values of any copyable type, at most one of each type, that travel with a request or a response
// from one layer to the next: who signed in, which workspace was chosen. A plain value that copies
// what it holds; no thread rules.
class Extensions {
 public:
  // Puts the value in, replacing one of the same type.
  template <class T>
  void insert(T value) {
    if (auto* held = find(typeid(T))) {
      *held = std::move(value);
    } else {
      values_.emplace_back(std::move(value));
    }
  }

  template <class T>
  const T* get() const {
    return std::any_cast<T>(const_cast<Extensions*>(this)->find(typeid(T)));
  }

  template <class T>
  T* get() {
    return std::any_cast<T>(find(typeid(T)));
  }

  // A copy of the value, or a Rejection::missing_extension error that names its type.
  template <class T>
  Result<T> required() const {
    if (const T* value = get<T>()) return *value;
    return fail(missing(typeid(T)));
  }

  // Puts every value of the other in, each replacing one of the same type.
  void merge(Extensions other);

  template <class T>
  void remove() {
    std::erase_if(values_, [](const std::any& value) { return value.type() == typeid(T); });
  }

 private:
  std::any* find(const std::type_info& type);
  static Error missing(const std::type_info& type);

  std::vector<std::any> values_;
};

}  // namespace platform::http
