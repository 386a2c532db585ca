# Helpers that keep each subsystem's CMakeLists.txt short: sources are picked up
# from src/, with the other operating system's *_win.cpp / *_posix.cpp left out.

function(vci_platform_sources out_var dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "${VCI_OTHER_PLATFORM_SOURCE_SUFFIX}\\.cpp$")
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# vci_add_library(<name> [STATIC] [LINKS ...] [PRIVATE_LINKS ...])
# A shared library exports only what its include/ headers mark with
# <NAME>_EXPORT (see its Export header); its build defines <NAME>_BUILDING.
# Its sources are compiled once into <name>_objects, which a test program of the
# same folder links in place of the library when it exercises internal classes;
# such a program must then not load the shared library as well, or it would hold
# two copies of the library's state.
function(vci_add_library name)
  cmake_parse_arguments(ARG "STATIC" "" "LINKS;PRIVATE_LINKS" ${ARGN})
  vci_platform_sources(sources ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(ARG_STATIC)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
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
  target_link_libraries(${objects} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})

  add_library(${name} SHARED $<TARGET_OBJECTS:${objects}>)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# vci_add_test_suite(<name> LINKS ... [SOURCES ...]): every tests/*.cpp of the current folder
# but the other operating system's *_win.cpp / *_posix.cpp in one GoogleTest program,
# each test registered with CTest.
function(vci_add_test_suite name)
  if(NOT VCI_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINKS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER sources EXCLUDE REGEX "${VCI_OTHER_PLATFORM_SOURCE_SUFFIX}\\.cpp$")
  add_executable(${name} ${sources} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VCI_TEST_BIN_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Test programs sit outside the staged folder, so they also need its path.
  set_property(TARGET ${name} APPEND PROPERTY BUILD_RPATH ${VCI_STAGE_BIN_DIR})
  target_compile_definitions(${name} PRIVATE
    VCI_STAGE_DIR="${VCI_STAGE_DIR}"
    VCI_STAGE_BIN_DIR="${VCI_STAGE_BIN_DIR}"
    VCI_TEST_ROOT="${VCI_TEST_ROOT}"
    VCI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()
