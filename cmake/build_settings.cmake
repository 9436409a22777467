# The addresses and keys that a build of the application is made for. All are empty unless the
# build gives them (for example -DZARNO_BUILD_SERVICE_URL=https://...); they are written into the
# header "ravu/core/config/build_values.hpp" as the constants of `ravu::config::build`.
set(ZARNO_BUILD_SERVICE_URL "" CACHE STRING "Address of the hosted service's API")
set(ZARNO_BUILD_SIGN_IN_URL "" CACHE STRING "Address of the sign-in provider")
set(ZARNO_BUILD_UPDATE_URL "" CACHE STRING "Address of the update server")
set(ZARNO_BUILD_CRASH_ENDPOINT "" CACHE STRING "Address that crash reports are sent to")
set(ZARNO_BUILD_CRASH_KEY "" CACHE STRING "Ingest key of the crash reports")

# A C++ string literal of the value's bytes, each written as a hexadecimal escape so that no byte
# of a setting can end the literal.
function(zarno_literal value out)
  string(HEX "${value}" bytes)
  string(REGEX REPLACE "(..)" "\\\\x\\1" bytes "${bytes}")
  set(${out} "\"${bytes}\"" PARENT_SCOPE)
endfunction()

set(build_values "")
foreach(setting SERVICE_URL SIGN_IN_URL UPDATE_URL CRASH_ENDPOINT CRASH_KEY)
  string(TOLOWER ${setting} name)
  zarno_literal("${ZARNO_BUILD_${setting}}" literal)
  string(APPEND build_values "inline constexpr std::string_view ${name}{${literal}};\n")
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/embedded/ravu/core/config/build_values.hpp CONTENT
     "#pragma once\n#include <string_view>\nnamespace ravu::config::build {\n${build_values}}\n")
