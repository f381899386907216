# Writes OUT, a header with the commit the build's sources are and its date,
# read from git in SRC at every build; a tree without git says so, and so
# does one that is not the top of its clone (a tarball unpacked inside
# another clone): that clone's commit is not these sources. The file
# changes only when what it says does, so nothing rebuilds for nothing.
# The date in UTC wherever it is built: the README compares it.
set(ENV{TZ} UTC)
execute_process(
  COMMAND git -C "${SRC}" log -1 "--format=%h %cd" --date=format-local:%Y-%m-%d\ %H:%M\ UTC
  OUTPUT_VARIABLE linha OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE falhou ERROR_QUIET)
set(commit "")
set(data "")
set(alterado 0)
set(outro_clone 0)
if(falhou EQUAL 0)
  execute_process(
    COMMAND git -C "${SRC}" rev-parse --show-toplevel
    OUTPUT_VARIABLE topo OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE falhou ERROR_QUIET)
  file(REAL_PATH "${SRC}" fontes)
  if(falhou EQUAL 0)
    file(REAL_PATH "${topo}" topo)
  endif()
  if(NOT falhou EQUAL 0 OR NOT topo STREQUAL fontes)
    set(outro_clone 1)
  endif()
endif()
if(NOT outro_clone AND falhou EQUAL 0 AND linha MATCHES "^([0-9a-f]+) (.+)$")
  set(commit "${CMAKE_MATCH_1}")
  set(data "${CMAKE_MATCH_2}")
  execute_process(
    COMMAND git -C "${SRC}" status --porcelain --untracked-files=no
    OUTPUT_VARIABLE mudancas OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE falhou ERROR_QUIET)
  if(NOT falhou EQUAL 0 OR NOT mudancas STREQUAL "")
    set(alterado 1)
  endif()
endif()
set(texto "// Made by cmake/versao.cmake at build time: do not edit.
#define VORN_VERSAO_COMMIT \"${commit}\"
#define VORN_VERSAO_DATA \"${data}\"
#define VORN_VERSAO_ALTERADO ${alterado}
#define VORN_VERSAO_OUTRO_CLONE ${outro_clone}
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" antes)
else()
  set(antes "")
endif()
if(NOT antes STREQUAL texto)
  file(WRITE "${OUT}" "${texto}")
endif()
