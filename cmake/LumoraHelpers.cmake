# lumora_folder_sources(<variable> <base> <folder>...)
# The .cpp files directly in each folder under <base>, folder by folder, for
# a subsystem cut into folders by concern.
function(lumora_folder_sources variable base)
  set(_sources)
  foreach(_folder ${ARGN})
    file(GLOB _found CONFIGURE_DEPENDS ${base}/${_folder}/*.cpp)
    list(APPEND _sources ${_found})
  endforeach()
  set(${variable} ${_sources} PARENT_SCOPE)
endfunction()

# lumora_folder_includes(<target> <base> <folder>...)
# Each of the folders under <base> that exists becomes a public include
# directory of <target>, so headers are included by their names alone.
function(lumora_folder_includes target base)
  foreach(_folder ${ARGN})
    if(EXISTS ${base}/${_folder})
      target_include_directories(${target} PUBLIC ${base}/${_folder})
    endif()
  endforeach()
endfunction()
# The test programs' own sources are most of the build and do little work at
# run time (the libraries they test do): the test command compiles them at a
# lower optimisation level than the libraries.
set(LUMORA_TEST_OPTIMIZE "" CACHE STRING "Optimisation option for the test programs' own sources (empty: the build type's)")
# Most of a test file's compile time goes to the headers of the test framework
# and of the code under test: compiled a few files at a time, a test program
# parses them once per batch (sixteen files: against eight, a tenth less
# time to build the tests under the sanitizers on two cores).
set(LUMORA_TEST_UNITY "16" CACHE STRING "Test sources compiled together per batch (0 or 1: each on its own)")
# The test command runs every test once in the sanitizer tree; the plain tree
# then needs only what cannot run there: "plain" builds and lists only the
# programs marked PLAIN (the journeys through the whole program, the tests
# that cap the address space) and those labelled tsan. "all" builds them all.
set(LUMORA_TEST_SET "all" CACHE STRING "Test programs to build: all, or plain (those that cannot run under AddressSanitizer)")
set_property(CACHE LUMORA_TEST_SET PROPERTY STRINGS all plain)
# The tests that run a command rather than a GoogleTest program (scripts
# around the tools, the C programs of the libraries' interfaces) run once, in
# the sanitizer tree, like the programs outside the plain set: their folders
# add them only when this is on.
if(LUMORA_TEST_SET STREQUAL "plain")
  set(LUMORA_COMMAND_TESTS OFF)
else()
  set(LUMORA_COMMAND_TESTS ON)
endif()
set(LUMORA_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/LumoraSuites.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/LumoraAllSkipped.cmake)
# lumora_discover_suites(<target> [PREFIX <text>] [LABEL <label>...] [EACH_TEST])
# One ctest test per test suite of the GoogleTest program <target>, run as
# "<program> --gtest_filter=<suite>.*"; the names are the suites' (a
# parametrised suite's with its prefix, "Lanes/StripBufferHashTest"), after
# PREFIX. Why not one per test, as gtest_discover_tests makes: most tests take
# milliseconds, while starting a test program takes far longer under the
# sanitizers (the shadow memory of a large program, the leak check at its
# exit, GTK's start for the window tests), so a process per test made the
# start-up most of the tests' time. The suites are listed after each link
# (LumoraSuites.cmake runs "--gtest_list_tests"); <target>_TESTS holds their
# names, for scripts of TEST_INCLUDE_FILES that set properties on them. A
# suite whose every test skipped counts as skipped; a failure fails it, also
# one of the suite's set-up, after which gtest lists the tests as skipped
# (gtest_discover_tests counts any "[  SKIPPED ]" as a skip). EACH_TEST: one
# ctest test per test, named "<suite>.<test>".
function(lumora_discover_suites target)
  cmake_parse_arguments(S "EACH_TEST" "PREFIX" "LABEL" ${ARGN})
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(_runner "${_base}_suites_list.cmake")
  file(GENERATE OUTPUT "${_runner}" CONTENT
"set(TEST_TARGET [==[${target}]==])
set(TEST_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
set(TEST_EXECUTOR [==[$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>]==])
set(TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(TEST_PREFIX [==[${S_PREFIX}]==])
set(TEST_LABEL [==[${S_LABEL}]==])
set(TEST_EACH ${S_EACH_TEST})
set(CTEST_FILE [==[${_base}_suites.cmake]==])
include([==[${LUMORA_SUITES_SCRIPT}]==])
")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${_base}_suites.cmake"
    COMMAND "${CMAKE_COMMAND}" -P "${_runner}"
    VERBATIM)
  file(WRITE "${_base}_suites_include.cmake"
    "if(EXISTS \"${_base}_suites.cmake\")\n  include(\"${_base}_suites.cmake\")\n"
    "else()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "  set_tests_properties(${target}_NOT_BUILT PROPERTIES LABELS \"${S_LABEL}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_suites_include.cmake")
endfunction()

# lumora_tsan_only(<target>...)
# Targets that only the ThreadSanitizer tests (label tsan) need: built by the
# target tsan_tests, and in the plain set by it alone. A start of the program
# needs none of them, and the test command builds them while the journeys
# run.
function(lumora_tsan_only)
  if(NOT TARGET tsan_tests)
    add_custom_target(tsan_tests)
  endif()
  add_dependencies(tsan_tests ${ARGN})
  if(LUMORA_TEST_SET STREQUAL "plain")
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# lumora_test_options(<target> <keep optimisation> <product sources>)
# The compile options of a test program's own sources.
function(lumora_test_options target keep product)
  if(LUMORA_TEST_UNITY GREATER 1)
    # In a batch a test file is an included file to g++, which then warns
    # about every fixture of an anonymous namespace that a test derives from.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  if(LUMORA_TEST_OPTIMIZE AND NOT keep)
    target_compile_options(${target} PRIVATE ${LUMORA_TEST_OPTIMIZE})
  endif()
  # Under the sanitizers the checks of undefined behaviour stay on the code
  # under test (the libraries and the program, built with them): in the
  # test programs' own sources, at -O0, they were a quarter of the compile
  # time of a test batch (12.4 s, 9.3 s without). AddressSanitizer stays on
  # everywhere, and a program that compiles sources of the product itself
  # keeps every check.
  if((LUMORA_SANITIZE OR LUMORA_FUZZ) AND NOT product)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:Clang>:-fno-sanitize=undefined>)
  elseif(LUMORA_SANITIZE OR LUMORA_FUZZ)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:Clang>:-fno-sanitize=vptr,function>)
  endif()
  # The counted-reference tests assign an object to itself on purpose.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:Clang>:-Wno-self-assign-overloaded>)
endfunction()

# lumora_test_headers()
# The headers of the test framework and of the standard library that most
# test files include were a third of a test batch's compile time, parsed
# again in each of the tree's hundred batches and single files: they are
# compiled once, as a precompiled header of this program, which has the
# options of a test program's own sources (lumora_test_options) and is
# never built itself (the sanitizer tree's test files: 428 processor
# seconds, 292 with it). Only with clang, which builds that tree: in some
# test batches g++ 12 then reports false array bounds inside the standard
# library's inlined string code, and its tree has few test files.
function(lumora_test_headers)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  add_executable(lumora_test_headers EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/support/TestHeaders.cpp)
  target_link_libraries(lumora_test_headers PRIVATE GTest::gtest GTest::gmock lumora_test_support)
  lumora_test_options(lumora_test_headers OFF OFF)
  target_precompile_headers(lumora_test_headers PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <vector>)
endfunction()

# lumora_test_headers_shared()
# The test programs lumora_add_test named take the precompiled header of
# lumora_test_headers, unless they precompile headers of their own.
function(lumora_test_headers_shared)
  get_property(_users GLOBAL PROPERTY LUMORA_TEST_HEADERS_USERS)
  foreach(_target ${_users})
    get_target_property(_own ${_target} PRECOMPILE_HEADERS)
    if(NOT _own AND TARGET lumora_test_headers)
      target_precompile_headers(${_target} REUSE_FROM lumora_test_headers)
    endif()
  endforeach()
endfunction()

# lumora_add_test(NAME <name> LABEL <subsystem> SOURCES ... [LIBS ...] [PREFIX <text>]
#                 [KEEP_OPTIMIZATION] [PLAIN] [EACH_TEST])
# One GoogleTest program; every test in it carries the subsystem label (or
# labels, for a program whose tests cross subsystems).
# Each of its test suites is one ctest test (lumora_discover_suites below);
# EACH_TEST: each of its tests is one instead, for a program whose tests
# take properties by their names.
# PREFIX goes before every test name (for a second build of the same tests).
# KEEP_OPTIMIZATION: the program does heavy work of its own and keeps the
# build type's optimisation.
# PLAIN: its tests cannot run (or skip) under AddressSanitizer, so it is
# built whatever LUMORA_TEST_SET says. Outside the set a program is still
# defined, so its folder can add to it, but neither built nor listed.
function(lumora_add_test)
  cmake_parse_arguments(T "KEEP_OPTIMIZATION;PLAIN;EACH_TEST" "NAME;PREFIX" "LABEL;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock lumora_test_support
    lumora_test_environment ${T_LIBS})
  if(LUMORA_TEST_SET STREQUAL "plain" AND NOT T_PLAIN AND NOT T_LABEL STREQUAL "tsan")
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(T_LABEL STREQUAL "tsan")
    lumora_tsan_only(${T_NAME})
  endif()
  if(LUMORA_TEST_UNITY GREATER 1)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUMORA_TEST_UNITY})
    foreach(_source ${T_SOURCES})
      get_filename_component(_path ${_source} ABSOLUTE)
      if(_path IN_LIST LUMORA_TEST_ALONE)
        set_source_files_properties(${_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  set(_product_sources OFF)
  foreach(_source ${T_SOURCES})
    get_filename_component(_path ${_source} ABSOLUTE)
    string(FIND "${_path}" "${PROJECT_SOURCE_DIR}/src/" _at)
    if(_at EQUAL 0)
      set(_product_sources ON)
    endif()
  endforeach()
  lumora_test_options(${T_NAME} ${T_KEEP_OPTIMIZATION} ${_product_sources})
  # A program with the usual options takes the test framework's headers
  # precompiled once in the tree (lumora_test_headers_shared, once every
  # program is defined). One that keeps the build type's optimisation or
  # every sanitizer check, or takes ThreadSanitizer's options from its
  # libraries, compiles them itself.
  if(NOT T_KEEP_OPTIMIZATION AND NOT _product_sources AND NOT T_LABEL STREQUAL "tsan")
    set_property(GLOBAL APPEND PROPERTY LUMORA_TEST_HEADERS_USERS ${T_NAME})
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test programs live in build/tests; their libraries are in build/bin.
  set_target_properties(${T_NAME} PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/bin" INSTALL_RPATH "${CMAKE_BINARY_DIR}/bin")
  # Its tests' environment is the program's own (lumora_test_environment):
  # ctest adds nothing to it, so they run as they do when started by hand.
  if(T_EACH_TEST)
    lumora_discover_suites(${T_NAME} PREFIX "${T_PREFIX}" LABEL ${T_LABEL} EACH_TEST)
  else()
    lumora_discover_suites(${T_NAME} PREFIX "${T_PREFIX}" LABEL ${T_LABEL})
  endif()
endfunction()

# lumora_unity(<target>...)
# Most of a library file's compile time goes to the headers it includes: its
# files compile sixteen at a time (LUMORA_UNITY_BATCH), so a batch parses
# them once (against eight, the sanitizer tree took a twelfth less processor
# time to build). Helpers of different files of one library therefore need
# names of their own. LUMORA_UNITY=OFF compiles each file alone, as the
# static analysis needs: its compilation database then names every source
# file.
option(LUMORA_UNITY "Compile the libraries' files a batch at a time" ON)
set(LUMORA_UNITY_BATCH 16)
function(lumora_unity)
  if(NOT LUMORA_UNITY)
    return()
  endif()
  set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUMORA_UNITY_BATCH})
endfunction()

# lumora_toolkit_headers(<target>... [WITH <header>...])
# The toolkit's headers were most of a window file's compile time even in a
# batch: the targets that use them compile them once, as a precompiled
# header (with the headers WITH names). CMAKE_DISABLE_PRECOMPILE_HEADERS=ON
# leaves them out, as the static analysis needs: its tree is never built.
function(lumora_toolkit_headers)
  cmake_parse_arguments(H "" "" "WITH" ${ARGN})
  foreach(_target ${H_UNPARSED_ARGUMENTS})
    target_precompile_headers(${_target} PRIVATE <wx/wx.h> <wx/docview.h> <wx/weakref.h> <string> <vector> <map>
      <memory> <functional> ${H_WITH})
  endforeach()
endfunction()

# lumora_unity_by_folder(<target> <base> <folder>...)
# As lumora_unity, for a library cut into folders under <base>, but a batch
# never mixes folders: its file is named after its folder
# (Unity/unity_<folder>_<n>_cxx.cxx), so a list that names sources by their
# folder (the fuzzers' coverage ignore list) names the batches too.
function(lumora_unity_by_folder target base)
  if(NOT LUMORA_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(_folder ${ARGN})
    file(GLOB _found CONFIGURE_DEPENDS ${base}/${_folder}/*.cpp)
    list(SORT _found)
    set(_n 0)
    foreach(_source ${_found})
      math(EXPR _batch "${_n} / ${LUMORA_UNITY_BATCH}")
      set_source_files_properties(${_source} PROPERTIES UNITY_GROUP "${_folder}_${_batch}")
      math(EXPR _n "${_n} + 1")
    endforeach()
  endforeach()
endfunction()

# lumora_without_fuzz_coverage()
# The fuzzers' coverage counts only in the code their targets reach: the
# libraries. Tests, tools and the program's windows leave it out in their
# folders, which makes them about a fifth cheaper to compile and faster to
# run under the sanitizers.
macro(lumora_without_fuzz_coverage)
  get_directory_property(_lumora_options COMPILE_OPTIONS)
  list(FILTER _lumora_options EXCLUDE REGEX "^-fsanitize(=fuzzer-no-link|-coverage-ignorelist=)")
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_lumora_options}")
endmacro()

# lumora_add_fuzzer(NAME <name> SOURCES ... [LIBS ...])
function(lumora_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz INSTALL_RPATH "$ORIGIN/../bin")
  add_dependencies(fuzzers ${F_NAME})
endfunction()

# lumora_add_bench(NAME <name> SOURCES ... [LIBS ...])
function(lumora_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark benchmark::benchmark_main ${B_LIBS})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench INSTALL_RPATH "$ORIGIN/../bin")
endfunction()

# lumora_tsan_variant(<target> [LINK <libraries>...])
# <target>_tsan: a static copy of a library compiled for ThreadSanitizer, for
# the test programs labelled tsan, which compile and link for ThreadSanitizer
# by linking it. Called in the library's own folder, so its
# per-file options apply to the copy as well. The copy links the libraries
# given (their own _tsan copies where there are any): an instrumented and a
# plain copy of one library must never meet in one program.
# Only where the tests are built and no other sanitizer is on.
function(lumora_tsan_variant target)
  if(NOT LUMORA_TESTS OR LUMORA_SANITIZE OR LUMORA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(V "" "" "LINK" ${ARGN})
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "OBJECT_LIBRARY")
    add_library(${target}_tsan OBJECT EXCLUDE_FROM_ALL ${_sources})
  else()
    add_library(${target}_tsan STATIC EXCLUDE_FROM_ALL ${_sources})
  endif()
  get_target_property(_unity ${target} UNITY_BUILD)
  if(_unity)
    lumora_unity(${target}_tsan)
  endif()
  target_include_directories(${target}_tsan
    PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>
    INTERFACE $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target}_tsan PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  # -O1, ThreadSanitizer's usual level, compiles a good deal faster than the
  # build type's.
  target_compile_options(${target}_tsan PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS> -O1
    PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(${target}_tsan PUBLIC -fsanitize=thread)
  target_link_libraries(${target}_tsan PUBLIC ${V_LINK})
endfunction()

# The whole program again, compiled for ThreadSanitizer, in a folder of its
# own (tsan/bin): the program, the shared libraries it links and the modules
# it loads by name under the names the plain build gives them, so that the
# program finds them there as it finds the plain ones beside it. A journey
# runs it (label tsan) with the lock-order check on: a lock taken in one
# order on one thread and in the other on another is reported without the
# two threads having to meet. Built by the target tsan_program, which
# tsan_tests builds; the libraries that have a copy for the ThreadSanitizer
# tests (<library>_tsan) are linked from it rather than compiled again.
set(LUMORA_TSAN_PROGRAM_DIR ${CMAKE_BINARY_DIR}/tsan/bin)

# lumora_tsan_program_part(<target> [WHOLE <static _tsan copy>] [FOLDER <sub-folder>]
#                          [SOURCES <sources>...] [LINK <libraries>...])
# <target>_tsanprog: the shared library, module or program <target> again,
# for ThreadSanitizer, with the target's file name, in the program's folder
# (or its sub-folder). Its sources are the target's own, or SOURCES, or none
# but the copy WHOLE names, linked whole. The libraries it links are LINK's
# alone: the plain shared libraries among them are the link's, and at run
# time the program's folder gives their instrumented copies of the same
# names.
function(lumora_tsan_program_part target)
  if(NOT LUMORA_TESTS OR LUMORA_SANITIZE OR LUMORA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(P "" "WHOLE;FOLDER" "SOURCES;LINK" ${ARGN})
  set(_part ${target}_tsanprog)
  get_target_property(_type ${target} TYPE)
  if(P_SOURCES)
    set(_sources ${P_SOURCES})
  elseif(P_WHOLE)
    # A library made of another's objects alone still names a source.
    set(_sources ${CMAKE_BINARY_DIR}/tsan/Whole.cpp)
    if(NOT EXISTS ${_sources})
      file(WRITE ${_sources} "// The objects of a library linked whole: nothing of its own.\n")
    endif()
  else()
    get_target_property(_sources ${target} SOURCES)
  endif()
  if(_type STREQUAL "EXECUTABLE")
    add_executable(${_part} ${_sources})
  elseif(_type STREQUAL "MODULE_LIBRARY")
    add_library(${_part} MODULE ${_sources})
  else()
    add_library(${_part} SHARED ${_sources})
  endif()
  target_include_directories(${_part} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${_part} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_compile_options(${_part} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS> -O1 -fsanitize=thread
    -fno-omit-frame-pointer)
  target_link_options(${_part} PRIVATE $<TARGET_PROPERTY:${target},LINK_OPTIONS> -fsanitize=thread)
  foreach(_property PREFIX OUTPUT_NAME CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN LINK_DEPENDS UNITY_BUILD
                    UNITY_BUILD_MODE UNITY_BUILD_BATCH_SIZE)
    get_target_property(_value ${target} ${_property})
    # An empty PREFIX is a value too.
    if(NOT _value MATCHES "-NOTFOUND$")
      set_target_properties(${_part} PROPERTIES ${_property} "${_value}")
    endif()
  endforeach()
  get_target_property(_name ${target} OUTPUT_NAME)
  if(NOT _name)
    set_target_properties(${_part} PROPERTIES OUTPUT_NAME ${target})
  endif()
  set(_folder ${LUMORA_TSAN_PROGRAM_DIR})
  if(P_FOLDER)
    set(_folder ${_folder}/${P_FOLDER})
  endif()
  set_target_properties(${_part} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${_folder} RUNTIME_OUTPUT_DIRECTORY ${_folder})
  if(P_WHOLE)
    target_link_libraries(${_part} PRIVATE -Wl,--whole-archive $<TARGET_FILE:${P_WHOLE}> -Wl,--no-whole-archive)
    add_dependencies(${_part} ${P_WHOLE})
  endif()
  target_link_libraries(${_part} PRIVATE ${P_LINK})
  lumora_tsan_program_built(${_part})
endfunction()

# lumora_tsan_program_built(<target>...): targets of the ThreadSanitizer
# program, built by tsan_program (and so by tsan_tests).
function(lumora_tsan_program_built)
  if(NOT TARGET tsan_program)
    add_custom_target(tsan_program)
    lumora_tsan_only(tsan_program)
  endif()
  add_dependencies(tsan_program ${ARGN})
  if(LUMORA_TEST_SET STREQUAL "plain")
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()
