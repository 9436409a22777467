#pragma once

#include <memory>
#include <string_view>
#include <type_traits>

#include <oniguruma.h>

#include "platform/src/error.hpp"

// Oniguruma's compiled patterns and match regions as owned values, and the one way they are
// compiled here: UTF-8 text in Ruby's syntax. A compiled pattern is only read while searching, so
// threads may share one as long as each searches with a region of its own.
namespace platform::regex {

struct RegexFree {
  void operator()(OnigRegex regex) const { onig_free(regex); }
};
using Regex = std::unique_ptr<std::remove_pointer_t<OnigRegex>, RegexFree>;

struct RegionFree {
  void operator()(OnigRegion* region) const { onig_region_free(region, 1); }
};
using Region = std::unique_ptr<OnigRegion, RegionFree>;

inline const OnigUChar* bytes(std::string_view text) {
  return reinterpret_cast<const OnigUChar*>(text.data());
}

// The pattern compiled, or the engine's own words for why it does not compile.
Result<Regex> compile(std::string_view pattern);

// The engine's text for an error code it returned.
std::string message(int code, OnigErrorInfo* info = nullptr);

}  // namespace platform::regex
