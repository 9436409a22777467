#pragma once

#include <clocale>
#include <initializer_list>
#include <string>

namespace platform {

// Switches the process to the first of the named locales that the system has, as a GTK program
// does at start, and back to "C" at the end of the test. Without any of them the test runs in
// the locale it had.
class ForeignLocale {
 public:
  explicit ForeignLocale(std::initializer_list<const char*> names) {
    for (const char* candidate : names) {
      if (std::setlocale(LC_ALL, candidate) != nullptr) {
        name_ = candidate;
        return;
      }
    }
  }
  ForeignLocale(const ForeignLocale&) = delete;
  ForeignLocale& operator=(const ForeignLocale&) = delete;
  ~ForeignLocale() { std::setlocale(LC_ALL, "C"); }

  const std::string& name() const { return name_; }

 private:
  std::string name_ = "the default locale";
};

}  // namespace platform
