/*
 * Compiles patterns with Oniguruma and turns its status codes into text, so that a failed compile
 * reports both the pattern and the engine's reason.
 */
#include "platform/src/regex.hpp"

#include <format>

namespace platform::regex {

Result<Regex> compile(std::string_view pattern) {
  OnigRegex regex = nullptr;
  OnigErrorInfo info;
  int status = onig_new(&regex, bytes(pattern), bytes(pattern) + pattern.size(), ONIG_OPTION_NONE,
                        ONIG_ENCODING_UTF8, ONIG_SYNTAX_RUBY, &info);
  if (status != ONIG_NORMAL) {
    // `info` may point into the pattern's bytes, so the message is made while the caller's text is
    // still alive.
    return fail(std::format("pattern {}: {}", quoted(pattern), message(status, &info)));
  }
  return Regex(regex);
}

std::string message(int code, OnigErrorInfo* info) {
  OnigUChar text[ONIG_MAX_ERROR_MESSAGE_LEN];
  int length = info != nullptr ? onig_error_code_to_str(text, code, info)
                               : onig_error_code_to_str(text, code);
  return std::string(reinterpret_cast<const char*>(text),
                     length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace platform::regex
