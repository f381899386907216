# vorn_library(<name> [DEPS <targets>...])
# A static library made of every .cpp of the calling folder; headers are
# included from the repository root ("platform/base/text.h").
function(vorn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs OR ARG_UNPARSED_ARGUMENTS)
    add_library(${name} STATIC ${_srcs} ${ARG_UNPARSED_ARGUMENTS})
    set(_scope PUBLIC)
  else()
    # A folder that so far holds only headers.
    add_library(${name} INTERFACE)
    set(_scope INTERFACE)
  endif()
  target_include_directories(${name} ${_scope} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} ${_scope} ${ARG_DEPS})
endfunction()

# vorn_test(<name> [DEPS <targets>...])
# One GoogleTest binary made of every .cpp of the calling folder. Tests find
# their fixtures under VORN_TEST_DATA (the folder's data/ subfolder) and may
# write under VORN_TEST_TMP.
function(vorn_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(_tmp ${CMAKE_CURRENT_BINARY_DIR}/tmp)
  file(MAKE_DIRECTORY ${_tmp})
  target_compile_definitions(${name} PRIVATE
    VORN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    VORN_TEST_TMP="${_tmp}"
    VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
