# Writes the header OUTPUT, which holds the bytes of the file INPUT as a constant named NAME, or
# after the file when NAME is not given.
if(DEFINED NAME)
  set(name ${NAME})
else()
  cmake_path(GET INPUT FILENAME name)
  string(MAKE_C_IDENTIFIER ${name} name)
endif()
file(SIZE ${INPUT} size)
file(READ ${INPUT} bytes HEX)
string(REGEX REPLACE "(..)" "\\\\x\\1" bytes "${bytes}")
file(WRITE ${OUTPUT} "#pragma once
#include <string_view>
namespace embedded {
constexpr std::string_view ${name}{\"${bytes}\", ${size}};
}
")
