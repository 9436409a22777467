# Writes the header OUTPUT, which holds the bytes of the file INPUT as a constant named after it.
cmake_path(GET INPUT FILENAME name)
string(MAKE_C_IDENTIFIER ${name} name)
file(SIZE ${INPUT} size)
file(READ ${INPUT} bytes HEX)
string(REGEX REPLACE "(..)" "\\\\x\\1" bytes "${bytes}")
file(WRITE ${OUTPUT} "#pragma once
#include <string_view>
namespace embedded {
constexpr std::string_view ${name}{\"${bytes}\", ${size}};
}
")
