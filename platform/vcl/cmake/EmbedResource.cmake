# Writes OUTPUT, a C++ source that registers the bytes of INPUT as resource NAME of the library or
# program it is compiled into (see vcl/Resources.h). Run with cmake -P.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(MAKE_C_IDENTIFIER "${NAME}" id)
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include <cstdint>

#include \"vcl/Resources.h\"

namespace {
const uint8_t kResource_${id}[${size} + 1] = {
    ${bytes}0};
const TResourceRegistration kRegistration_${id}(kResource_${id}, \"${NAME}\", kResource_${id}, ${size});
} // namespace
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
