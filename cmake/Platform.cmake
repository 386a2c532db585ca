# The platform profile on the build side: which tag names the staged folders and
# which suffix marks the sources that differ per operating system.
if(WIN32)
  set(VCI_PLATFORM_TAG win64)
  set(VCI_PLATFORM_SOURCE_SUFFIX _win)
  set(VCI_OTHER_PLATFORM_SOURCE_SUFFIX _posix)
  set(VCI_EXECUTABLE_SUFFIX .exe)
else()
  set(VCI_PLATFORM_TAG linux64)
  set(VCI_PLATFORM_SOURCE_SUFFIX _posix)
  set(VCI_OTHER_PLATFORM_SOURCE_SUFFIX _win)
  set(VCI_EXECUTABLE_SUFFIX "")
endif()
