# Helpers that keep every folder's CMakeLists.txt to a few lines.

# pelko_library(<name> [DEPS <targets>...])
# One static library per folder: every .cpp of the folder except tests and fuzz targets.
# Unit tests (*_test.cpp) of the folder become one test binary <name>_test.
# Sets <sources> and <tests> in the caller to the folder's .cpp files, tests apart.
macro(pelko_glob_sources sources tests)
  file(GLOB ${sources} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB ${tests} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(${tests})
    list(REMOVE_ITEM ${sources} ${${tests}})
  endif()
endmacro()

# Adds every sub-folder of the current folder that has a CMakeLists.txt.
function(pelko_add_subdirectories)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

function(pelko_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  pelko_glob_sources(sources tests)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A folder of headers only (or one still empty) links like any other.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(tests)
    pelko_test(${name}_test SOURCES ${tests} DEPS ${name})
  endif()
endfunction()

# pelko_test(<name> SOURCES <files>... [DEPS <targets>...])
# Every test binary links the shared helpers of tests/support.
function(pelko_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "PELKO_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# pelko_install_program(<name>): the program lands in build/bin/ and is installed to bin/.
function(pelko_install_program name)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# pelko_program(<name> [DEPS <targets>...]): every .cpp of the folder, installed to bin/.
function(pelko_program name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  pelko_glob_sources(sources tests)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  pelko_install_program(${name})
endfunction()

# pelko_program_with_library(<name> LIBRARY <lib> [DEPS <targets>...]
#                            [SOURCES <files>...] [TEST_DEPS <targets>...])
# A program whose pieces are unit-tested: every .cpp of the folder but main.cpp
# and the tests, with SOURCES, forms the static library <lib> (linking DEPS);
# main.cpp alone makes the program, installed like pelko_program; the
# *_test.cpp of the folder become the test binary <lib>_test.
function(pelko_program_with_library name)
  cmake_parse_arguments(ARG "" "LIBRARY" "DEPS;SOURCES;TEST_DEPS" ${ARGN})
  pelko_glob_sources(sources tests)
  list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  add_library(${ARG_LIBRARY} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${ARG_LIBRARY} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_LIBRARY} PUBLIC ${ARG_DEPS})

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARY})
  pelko_install_program(${name})

  if(tests)
    pelko_test(${ARG_LIBRARY}_test SOURCES ${tests} DEPS ${ARG_LIBRARY} ${ARG_TEST_DEPS})
  endif()
endfunction()
