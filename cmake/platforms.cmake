# Reads cmake/platforms.txt and, in a build (not with -P), finds the line of the platform
# being built for:
#   WAVETROVE_PLATFORM           its name
#   WAVETROVE_MODULE_SUFFIX      the module suffix, with its dot
#   WAVETROVE_PLATFORM_PACKAGES  the package platform names of that line (a list)
# and, for the package step, WAVETROVE_ALL_SUFFIXES and WAVETROVE_ALL_PACKAGES: every
# line's suffix and its package names ("Linux-amd64-32" or "Darwin-amd64-32,Darwin-arm64-32").

set(WAVETROVE_PLATFORM_TABLE ${CMAKE_CURRENT_LIST_DIR}/platforms.txt)
file(STRINGS ${WAVETROVE_PLATFORM_TABLE} _wavetrove_lines REGEX "^[^#]")
set(WAVETROVE_ALL_SUFFIXES)
set(WAVETROVE_ALL_PACKAGES)
foreach(_line IN LISTS _wavetrove_lines)
  string(REGEX MATCHALL "[^ \t]+" _fields "${_line}")
  list(GET _fields 0 _platform)
  list(GET _fields 1 _system)
  list(GET _fields 2 _processor)
  list(GET _fields 3 _suffix)
  list(GET _fields 4 _packages)
  list(APPEND WAVETROVE_ALL_SUFFIXES ${_suffix})
  list(APPEND WAVETROVE_ALL_PACKAGES ${_packages})
  if(NOT CMAKE_SCRIPT_MODE_FILE AND NOT DEFINED _wavetrove_found AND CMAKE_SYSTEM_NAME STREQUAL _system
     AND CMAKE_SYSTEM_PROCESSOR MATCHES "${_processor}")
    set(_wavetrove_found ${_platform})
    set(WAVETROVE_MODULE_SUFFIX .${_suffix})
    string(REPLACE "," ";" WAVETROVE_PLATFORM_PACKAGES "${_packages}")
  endif()
endforeach()
unset(_wavetrove_lines)
if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()
if(NOT DEFINED _wavetrove_found)
  message(FATAL_ERROR "cmake/platforms.txt has no line for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(WAVETROVE_PLATFORM ${_wavetrove_found})
unset(_wavetrove_found)
