# Shared helpers for our own targets: warnings, libraries and tests.

function(qor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
  if(QOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# qor_add_library(Name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A library of a module that is one area: its headers are named from the repository's root by the
# module's folder ("vault/VaultFile.h", "QorPages/PagesClient.h").
function(qor_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  qor_warnings(${name})
endfunction()

# qor_add_program_module(Name SOURCES ... [LIBS ...])
# A module the application loads the first time its part is used, found beside the program in
# lib/quorrel, in the build as once installed. It takes plain Qt values, nothing of the program's.
function(qor_add_program_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  include(GNUInstallDirs)
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  qor_warnings(${name})
  set_target_properties(${name} PROPERTIES PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}/quorrel)
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quorrel)
endfunction()

# qor_add_area(Name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One area of QorLibrary or QorAppShell: a static library whose headers are named from the module's
# folder (QOR_INCLUDE_ROOT) by the area's folder ("reading/ModelSession.h").
function(qor_add_area name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${QOR_INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  qor_warnings(${name})
  # A module may name headers that its widget areas share (QOR_AREA_HEADERS, with the libraries they
  # need in QOR_AREA_HEADER_LIBS), or that all its areas share, Qt's left out (QOR_LIBRARY_HEADERS);
  # a source whose settings or includes don't fit them sets SKIP_PRECOMPILE_HEADERS.
  if(QOR_AREA_HEADERS AND "Qt6::Widgets" IN_LIST ARG_DEPS)
    qor_shared_headers(${name} qor_area_headers ${QOR_AREA_HEADERS} LIBS ${QOR_AREA_HEADER_LIBS})
    # The sources include their moc output, which leaves the area's own unit of it empty: taking the
    # shared headers would cost it two seconds of their templates for nothing.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  elseif(QOR_LIBRARY_HEADERS)
    qor_shared_headers(${name} qor_library_headers ${QOR_LIBRARY_HEADERS} LIBS nlohmann_json::nlohmann_json)
  endif()
  qor_moc_where_needed(${name} ${ARG_SOURCES})
endfunction()

# Qt's moc runs only for targets that declare Qt objects: a target without any is spared the step
# that reads the compiler's definitions and scans its files, and the unit it compiles afterwards.
function(qor_moc_where_needed target)
  get_target_property(moc ${target} AUTOMOC)
  if(NOT moc)
    return()
  endif()
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    string(REGEX REPLACE "\\.cpp$" ".h" header ${path})
    foreach(file IN ITEMS ${path} ${header})
      if(EXISTS ${file})
        file(STRINGS ${file} declared REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        if(declared)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# Test code needs no speed of its own: in the optimised build it is compiled unoptimised and without
# line tables (the code under test keeps both), which takes a fifth off its compile; a failed check
# still names its file and line.
function(qor_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0 -g0>)
endfunction()

# qor_shared_headers(Target Owner Header [TEST_CODE] [LIBS ...])
# Headers that many targets include, precompiled once by Owner (an object library made on first use,
# linking LIBS for their include folders and definitions) and taken by Target as they are. They are
# compiled with the flags of the targets that take them (TEST_CODE: as test code), since a compiler
# refuses a precompiled header made with another optimisation or with other definitions that its
# headers test; a file whose settings differ so is compiled without them rather than fail.
function(qor_shared_headers target owner header)
  cmake_parse_arguments(ARG "TEST_CODE" "" "LIBS" ${ARGN})
  if(NOT TARGET ${owner})
    # Written only when missing: a source rewritten at every configuration is compiled again at every
    # build, and the build script configures first.
    set(source "${CMAKE_BINARY_DIR}/${owner}.cpp")
    if(NOT EXISTS "${source}")
      file(WRITE "${source}" "")
    endif()
    add_library(${owner} OBJECT "${source}")
    set_target_properties(${owner} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
    target_compile_options(${owner} PRIVATE -fPIC)
    target_link_libraries(${owner} PRIVATE ${ARG_LIBS})
    target_precompile_headers(${owner} PRIVATE ${header})
    qor_warnings(${owner})
    if(ARG_TEST_CODE)
      qor_test_code(${owner})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  # Qt asks its users for -fPIC: every target that takes shared headers does, so that one set fits all.
  target_compile_options(${target} PRIVATE -fPIC -Wno-error=invalid-pch)
endfunction()

# Test programs share precompiled headers: what nearly every test includes (GoogleTest, JSON and the
# standard library) is parsed once, not once a unity batch. Qt's headers stay out: their keyword
# macros would meet names such as `slots` in our own headers before those are read; the GUI tests
# take a set of their own with Qt's headers (qor_add_gui_test).
function(qor_test_headers target)
  qor_shared_headers(${target} qor_test_headers ${CMAKE_SOURCE_DIR}/tests/support/TestHeaders.h TEST_CODE
    LIBS GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
endfunction()

# Code under the sanitizers runs several times slower: a test whose bound is too short there
# names a longer one (SANITIZED_TIMEOUT) instead of every test's bound growing.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(QOR_SANITIZED ON)
endif()

# qor_add_gtest(Name LABELS ... SOURCES ... [DEPS ...] [ENV ...] [LAUNCHER ...] [TIMEOUT s]
#               [SANITIZED_TIMEOUT s] [PROCESSORS n] [COST n])
# One GoogleTest binary registered with CTest, test by test. ENV and LAUNCHER go in front of
# the binary (through env), for discovery and every test alike, so lists of variables survive.
# COST starts the tests early on a run with no timings of an earlier one (a fresh clone), so
# that the longest are not the run's last.
function(qor_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SANITIZED_TIMEOUT;PROCESSORS;COST" "LABELS;SOURCES;DEPS;ENV;LAUNCHER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  qor_warnings(${name})
  qor_test_code(${name})
  qor_test_headers(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(QOR_SANITIZED AND ARG_SANITIZED_TIMEOUT)
    set(ARG_TIMEOUT ${ARG_SANITIZED_TIMEOUT})
  endif()
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  if(ARG_ENV OR ARG_LAUNCHER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_LAUNCHER};env;${ARG_ENV}")
  endif()
  qor_moc_where_needed(${name} ${ARG_SOURCES})
  # Listed when ctest starts rather than the moment the link ends, when the new program was seen
  # refused as "Text file busy" on a loaded machine. A listing that fails still fails the run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  # Properties are set after discovery from a file of our own: lists such as two labels
  # don't survive gtest_discover_tests' PROPERTIES.
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${props}" "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABELS}\" TIMEOUT ${ARG_TIMEOUT} PROCESSORS ${ARG_PROCESSORS} COST ${ARG_COST})\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()

# The launcher of tests that talk to a Secret Service: a private session bus that starts no
# service by itself; the tests start gnome-keyring-daemon on it (tests/support/KeyringDaemon.h).
set(QOR_KEYRING_SESSION dbus-run-session --config-file=${CMAKE_SOURCE_DIR}/tests/support/session-bus.conf --)
# Under the leak checker, the full stacks that the suppressions of the keyring tests need.
set(QOR_KEYRING_ENV
  ASAN_OPTIONS=fast_unwind_on_malloc=0
  LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/keyring-lsan.supp)

# qor_add_gui_test(Name LABELS ... SOURCES ... [DEPS ...] [TZ zone] [SUPPRESSIONS file] [ENV ...]
#                  [LAUNCHER ...] [TIMEOUT s] [SANITIZED_TIMEOUT s])
# One binary of GUI tests on the offscreen platform; TestMain.cpp of the GUI test support starts its
# QApplication (qor_gui_test_main). Each test is its own CTest entry inside a private session bus (or LAUNCHER), so a
# failure names its test and the tests of one binary spread over the cores. Each runs with a temporary folder of its
# own (tests/support/own-tmpdir.sh), removed after it whatever its end; what a test left there is named.
# SUPPRESSIONS names a leak-checker file of the GUI test support (default lsan.supp).
function(qor_add_gui_test name)
  cmake_parse_arguments(ARG "" "TZ;SUPPRESSIONS;TIMEOUT;SANITIZED_TIMEOUT" "LABELS;SOURCES;DEPS;ENV;LAUNCHER" ${ARGN})
  if(NOT ARG_TZ)
    set(ARG_TZ Europe/Berlin)
  endif()
  if(NOT ARG_SUPPRESSIONS)
    set(ARG_SUPPRESSIONS lsan.supp)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(QOR_SANITIZED AND ARG_SANITIZED_TIMEOUT)
    set(ARG_TIMEOUT ${ARG_SANITIZED_TIMEOUT})
  endif()
  if(NOT ARG_LAUNCHER)
    set(ARG_LAUNCHER dbus-run-session --)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qor_gui_test_main qor_gui_testing Qt6::Test GTest::gtest
    GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  qor_moc_where_needed(${name} ${ARG_SOURCES})
  qor_warnings(${name})
  qor_test_code(${name})
  # The test headers with Qt's: a source that includes a header with a member named "slots" before any
  # Qt header is compiled without them (SKIP_PRECOMPILE_HEADERS).
  qor_shared_headers(${name} qor_gui_test_headers ${CMAKE_SOURCE_DIR}/tests/support/GuiTestHeaders.h TEST_CODE
    LIBS GTest::gtest GTest::gmock ${QOR_AREA_HEADER_LIBS})
  # The tests' screen holds the main window's first 1280 by 860 with its frame, as a laptop's
  # 1440 by 900 does; a test of a smaller screen names its own in ENV.
  set(env "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/tests/support/offscreen-1440x900.json"
    "QOR_TEST_MODELS=/nonexistent" "TZ=${ARG_TZ}" "LANG=C.UTF-8" ${ARG_ENV}
    "LSAN_OPTIONS=suppressions=${QOR_GUI_TESTING_DIR}/${ARG_SUPPRESSIONS}")
  # The launcher and the environment go in front of the binary, for discovery and every test alike.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "sh;${CMAKE_SOURCE_DIR}/tests/support/own-tmpdir.sh;${ARG_LAUNCHER};env;${env}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_LIST ${name}_TESTS)
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${props}" "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABELS}\" TIMEOUT ${ARG_TIMEOUT})\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()
