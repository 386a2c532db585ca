# What the Windows build (MinGW-w64, the mingw preset) adds to the common one:
# the dependency prefix, the parts not yet built for Windows, the runtime
# libraries staged beside the programs, and the tests run under Wine.

if(NOT VCI_MINGW_DEPS OR NOT EXISTS ${VCI_MINGW_DEPS}/.complete)
  message(FATAL_ERROR "VCI_MINGW_DEPS must name the prefix that scripts/setup-mingw-deps.sh printed "
                      "(as a cache variable or in the environment); it is '${VCI_MINGW_DEPS}'")
endif()

# POCO's headers ask for some of MinGW's lower-case headers with capitals; the
# dependency build left forwarding headers under those names.
include_directories(SYSTEM ${VCI_MINGW_DEPS}/include-case)

# zlib goes into the core library itself, as it went into POCO's zip library:
# no further DLL to ship beside the programs.
set(ZLIB_USE_STATIC_LIBS ON)

# Folders and targets left out of the Windows build until their Windows sources
# exist. A folder name leaves the whole folder out; a target name leaves out one
# library, test suite or test helper made with the helpers of VciTargets.cmake
# (or a program whose folder asks vci_left_out_on_windows itself).
# Remove a name once its part builds and its tests pass under Wine.
set(VCI_WINDOWS_PENDING
  endtoend
)
# Tools and tests that belong to the Linux side: the release service runs
# natively even when the programs under test are Windows ones, and the demo is a
# shell script.
set(VCI_WINDOWS_NATIVE_ONLY releaseservice demo)
list(JOIN VCI_WINDOWS_PENDING " " pending_text)
message(STATUS "Not built for Windows yet (no Windows sources): ${pending_text}")
list(JOIN VCI_WINDOWS_NATIVE_ONLY " " native_text)
message(STATUS "Left to the Linux build: ${native_text}")

# Libraries and hook bundles carry their plain names, as the shipped tree has them;
# those named with "lib" everywhere say so (vci_lib_prefixed).
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")

# Windows has no run path: a program finds its libraries beside itself, so the
# stage holds the MinGW runtime and the dependency libraries too.
set(VCI_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "The MinGW runtime library ${dll} was not found (${CMAKE_CXX_COMPILER} gives '${dll_path}')")
  endif()
  list(APPEND VCI_MINGW_RUNTIME_DLLS ${dll_path})
endforeach()
file(GLOB VCI_MINGW_DEPENDENCY_DLLS ${VCI_MINGW_DEPS}/bin/*.dll)

# vci_stage_windows_runtime(<stage bin folder>): copies the runtime and dependency
# libraries there as part of every build.
function(vci_stage_windows_runtime bin_dir)
  add_custom_target(vci_windows_runtime ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bin_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VCI_MINGW_RUNTIME_DLLS} ${VCI_MINGW_DEPENDENCY_DLLS} ${bin_dir}/
    COMMENT "Staging the MinGW runtime and dependency libraries")
endfunction()

# Test programs run under Wine; the wrapper gives every build folder one prefix
# and finds the libraries in the stage and the dependency prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh --build-dir ${CMAKE_BINARY_DIR} --dll-dir ${VCI_MINGW_DEPS}/bin --)
