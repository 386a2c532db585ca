# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers. The -posix
# variants are required: the default thread model has no std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VCI_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VCI_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VCI_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VCI_MINGW_TRIPLET}-windres)
set(CMAKE_MC_COMPILER ${VCI_MINGW_TRIPLET}-windmc)

# The MinGW sysroot, plus the dependency prefix built from Debian's sources when
# the caller names it (VCI_MINGW_DEPS).
set(CMAKE_FIND_ROOT_PATH /usr/${VCI_MINGW_TRIPLET})
if(DEFINED VCI_MINGW_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VCI_MINGW_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
