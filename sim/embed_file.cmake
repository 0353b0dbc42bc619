# cmake -DINPUT=FILE -DOUTPUT=SOURCE -DNAME=SYMBOL -P embed_file.cmake
# Writes a C++ source that holds FILE's bytes as `extern const std::span<const unsigned char>
# SYMBOL` in namespace printer_sim.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Generated from ${INPUT} by embed_file.cmake.\n"
  "#include <span>\n\n"
  "namespace printer_sim {\n"
  "namespace {\n"
  "const unsigned char kBytes[${size}] = {\n    ${bytes}\n};\n"
  "}  // namespace\n"
  "extern const std::span<const unsigned char> ${NAME};\n"
  "const std::span<const unsigned char> ${NAME}{kBytes, sizeof kBytes};\n"
  "}  // namespace printer_sim\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
