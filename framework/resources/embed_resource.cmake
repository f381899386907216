# cmake -DENTRADA=<file> -DSAIDA=<cpp> -DNOME=<resource name> -DFUNCAO=<function> -P embed_resource.cmake
# Writes a source file that registers the bytes of ENTRADA as the built-in
# resource NOME; calling FUNCAO (it does nothing) makes the linker keep it.
file(READ ${ENTRADA} _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _bytes "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _chars "${_hex}")
file(WRITE ${SAIDA}.tmp
"// Generated from ${ENTRADA}; do not edit.
#include <string_view>

#include \"platform/base/resources.h\"

namespace vorn {
namespace {

constexpr char kDados[] = {
    ${_chars}'\\0'};
const ResourceRegistration kRegistro(\"${NOME}\", std::string_view(kDados, ${_bytes}));

}  // namespace

void ${FUNCAO}() {}

}  // namespace vorn
")
file(COPY_FILE ${SAIDA}.tmp ${SAIDA} ONLY_IF_DIFFERENT)
file(REMOVE ${SAIDA}.tmp)
