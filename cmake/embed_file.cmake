# Turns one file into a C++ source that holds its bytes:
#   cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P cmake/embed_file.cmake
# The symbol names a std::span<const unsigned char> in namespace velkaro::embedded.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
# Bytes as 0xNN, sixteen to a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${SYMBOL_SOURCE_NAME} at build time; do not edit.\n"
"#include <span>\n"
"namespace velkaro::embedded {\n"
"namespace { alignas(16) const unsigned char bytes[${byte_count} + 1] = {\n${bytes}\n0x00};\n}\n"
"extern const std::span<const unsigned char> ${SYMBOL}(bytes, ${byte_count});\n"
"}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
