# Helpers that keep each subsystem's CMakeLists.txt short: sources are picked up
# from src/, with the other operating system's *_win.cpp / *_posix.cpp left out.

# vci_lib_prefixed(<target>...): libraries and bundles whose file names begin with
# "lib" on every system, as the connector and its providers know them; the
# suite's own libraries go without the prefix on Windows (vcicore.dll).
function(vci_lib_prefixed)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES PREFIX lib)
  endforeach()
endfunction()

# vci_left_out_on_windows(<out_var> <folder or target>): true in a Windows build
# while the name is on VCI_WINDOWS_PENDING (cmake/Windows.cmake).
function(vci_left_out_on_windows out_var name)
  set(left_out FALSE)
  if(WIN32 AND name IN_LIST VCI_WINDOWS_PENDING)
    set(left_out TRUE)
  endif()
  set(${out_var} ${left_out} PARENT_SCOPE)
endfunction()

# vci_program_entry(<target> [GUI] [STANDALONE]): a shipped program. On Windows it
# enters through wmain or wWinMain to receive its arguments as UTF-16, and a GUI
# one (either entry) runs without a console; a STANDALONE one carries its
# runtime inside, to run alone in any folder.
function(vci_program_entry target)
  cmake_parse_arguments(ARG "GUI;STANDALONE" "" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  target_link_options(${target} PRIVATE -municode)
  if(ARG_GUI)
    target_link_options(${target} PRIVATE -mwindows)
  endif()
  if(ARG_STANDALONE)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# vci_platform_sources(<out_var> <dir> [SKIP_FOLDERS <sub-folder> ...]): every .cpp
# below <dir>, sub-folders included, with the other operating system's files left
# out. SKIP_FOLDERS names sub-folders whose sources build programs of their own.
function(vci_platform_sources out_var dir)
  cmake_parse_arguments(ARG "" "" "SKIP_FOLDERS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "${VCI_OTHER_PLATFORM_SOURCE_SUFFIX}\\.cpp$")
  foreach(skipped ${ARG_SKIP_FOLDERS})
    list(FILTER sources EXCLUDE REGEX "^${dir}/${skipped}/")
  endforeach()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# vci_add_library(<name> [STATIC] [LINKS ...] [PRIVATE_LINKS ...] [WINDOWS_LINKS ...])
# A shared library exports only what its include/ headers mark with
# <NAME>_EXPORT (see its Export header); its build defines <NAME>_BUILDING.
# Its sources are compiled once into <name>_objects, which a test program of the
# same folder links in place of the library when it exercises internal classes;
# such a program must then not load the shared library as well, or it would hold
# two copies of the library's state.
function(vci_add_library name)
  cmake_parse_arguments(ARG "STATIC" "" "LINKS;PRIVATE_LINKS;WINDOWS_LINKS" ${ARGN})
  vci_left_out_on_windows(left_out ${name})
  if(left_out)
    return()
  endif()
  # The system libraries a Windows half calls into; a program linking the
  # objects needs them as much as the library does.
  set(windows_links)
  if(WIN32)
    set(windows_links ${ARG_WINDOWS_LINKS})
  endif()
  vci_platform_sources(sources ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(ARG_STATIC)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} ${windows_links} PRIVATE ${ARG_PRIVATE_LINKS})
    return()
  endif()

  string(TOUPPER ${name} macro_prefix)
  set(objects ${name}_objects)
  add_library(${objects} OBJECT ${sources})
  set_target_properties(${objects} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${objects} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  # Public so that a program linking the objects directly declares the symbols
  # as its own rather than as imports.
  target_compile_definitions(${objects} PUBLIC ${macro_prefix}_BUILDING
    # Definitions the folder adds to the library later reach its sources too.
    PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  target_link_libraries(${objects} PUBLIC ${ARG_LINKS} ${windows_links} PRIVATE ${ARG_PRIVATE_LINKS})

  add_library(${name} SHARED $<TARGET_OBJECTS:${objects}>)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS} ${windows_links})
endfunction()

# vci_add_test_suite(<name> [LINKS ...] [SOURCES ...] [INCLUDES ...] [DEFINITIONS ...]
#                    [DEPENDS ...] [HELPERS ...] [SKIP_FOLDERS ...] [RUN_SERIAL]): every .cpp
# below tests/ of the current folder (sub-folders group the tests by concern and
# are include roots' paths: "archive/ExtractorTest.h"), with the other operating
# system's files and the SKIP_FOLDERS of helper programs left out, in one GoogleTest
# program linked with the shared test support, each test registered with CTest.
# DEPENDS names what the tests need built first (the programs they run), HELPERS
# the programs made for them with vci_add_test_helper. RUN_SERIAL: its tests change
# what every program of the machine sees, so no other test runs beside them.
function(vci_add_test_suite name)
  if(NOT VCI_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "RUN_SERIAL" "" "LINKS;SOURCES;INCLUDES;DEFINITIONS;DEPENDS;HELPERS;SKIP_FOLDERS" ${ARGN})
  vci_left_out_on_windows(left_out ${name})
  if(left_out)
    return()
  endif()
  vci_platform_sources(sources ${CMAKE_CURRENT_SOURCE_DIR}/tests SKIP_FOLDERS ${ARG_SKIP_FOLDERS})
  add_executable(${name} ${sources} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VCI_TEST_BIN_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} vcitestsupport
                        GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Test programs sit outside the staged folder, so they also need its path.
  set_property(TARGET ${name} APPEND PROPERTY BUILD_RPATH ${VCI_STAGE_BIN_DIR})
  target_compile_definitions(${name} PRIVATE
    VCI_STAGE_DIR="${VCI_STAGE_DIR}"
    VCI_STAGE_BIN_DIR="${VCI_STAGE_BIN_DIR}"
    VCI_TEST_ROOT="${VCI_TEST_ROOT}"
    VCI_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ${ARG_DEFINITIONS})
  if(ARG_DEPENDS OR ARG_HELPERS)
    add_dependencies(${name} ${ARG_DEPENDS} ${ARG_HELPERS})
  endif()
  set(serial)
  if(ARG_RUN_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 ${serial})
endfunction()

# vci_add_test_helper(<name> SOURCES ... [LINKS ...]): a program the tests run as
# a child process, built beside the test programs.
function(vci_add_test_helper name)
  if(NOT VCI_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  vci_left_out_on_windows(left_out ${name})
  if(left_out)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VCI_TEST_BIN_DIR})
  set_property(TARGET ${name} APPEND PROPERTY BUILD_RPATH ${VCI_STAGE_BIN_DIR})
endfunction()
