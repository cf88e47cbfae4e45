# Installing the collection and packing it for Pd's package manager.
#
# Included from the top-level CMakeLists.txt after the modules are defined:
#   cmake --install <build>                 writes wavetrove/ into the user's Pd externals
#                                           folder (~/.local/lib/pd/extra, ~/Library/Pd)
#   cmake --install <build> --prefix DIR    writes DIR/wavetrove/ instead
#   cmake --build <build> --target dek      writes wavetrove[v<version>](<platforms>).dek,
#                                           .dek.txt and .dek.sha256 into <build>
#
# Run with -P it is the packing step of the dek target and of scripts/package.sh (see
# the end of this file).

if(NOT CMAKE_SCRIPT_MODE_FILE)

  # The install prefix is the Pd externals folder that receives wavetrove/. Left at
  # CMake's default, it becomes the current user's own externals folder, one of those on
  # Pd's standard search path (from there [declare -path wavetrove] finds the objects).
  if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    if(APPLE AND DEFINED ENV{HOME})
      set(_wavetrove_externals "$ENV{HOME}/Library/Pd")
    elseif(DEFINED ENV{HOME})
      set(_wavetrove_externals "$ENV{HOME}/.local/lib/pd/extra")
    else()
      set(_wavetrove_externals "/usr/local/lib/pd-externals")
    endif()
    set(CMAKE_INSTALL_PREFIX "${_wavetrove_externals}" CACHE PATH
        "Pd externals folder that receives the wavetrove folder" FORCE)
  endif()

  # Every patch the collection installs; the tests check each one's layout.
  set(_wavetrove_src ${PROJECT_SOURCE_DIR}/wavetrove)
  set(WAVETROVE_HELP_PATCHES)
  set(WAVETROVE_PICTURES)
  foreach(class target IN ZIP_LISTS WAVETROVE_CLASSES WAVETROVE_CLASS_TARGETS)
    list(APPEND WAVETROVE_HELP_PATCHES ${_wavetrove_src}/${class}-help.pd)
    list(APPEND WAVETROVE_PICTURES ${PROJECT_SOURCE_DIR}/docs/${target}.png)
  endforeach()
  set(WAVETROVE_INSTALLED_PATCHES ${WAVETROVE_HELP_PATCHES}
    ${_wavetrove_src}/wavetrove-meta.pd
    ${_wavetrove_src}/wavetrove-demo.pd
    ${_wavetrove_src}/wavetrove-multichannel.pd)

  install(TARGETS ${WAVETROVE_CLASS_TARGETS}
    LIBRARY DESTINATION wavetrove)
  install(FILES
    ${WAVETROVE_INSTALLED_PATCHES}
    ${_wavetrove_src}/README.md
    ${WAVETROVE_PICTURES}
    ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION wavetrove)

  # The package is packed from a staged install, so it holds exactly what an install writes.
  set(_wavetrove_stage ${CMAKE_BINARY_DIR}/dek-stage)
  add_custom_target(dek
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_wavetrove_stage}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${_wavetrove_stage}
    COMMAND ${CMAKE_COMMAND}
      -DSTAGE=${_wavetrove_stage}
      -DOUTPUT_DIR=${CMAKE_BINARY_DIR}
      -DVERSION=${PROJECT_VERSION}
      -P ${CMAKE_CURRENT_LIST_FILE}
    VERBATIM
    COMMENT "Packing wavetrove ${PROJECT_VERSION} for Pd's package manager")
  add_dependencies(dek ${WAVETROVE_CLASS_TARGETS})

  unset(_wavetrove_src)
  unset(_wavetrove_stage)
  unset(_wavetrove_externals)
  return()
endif()

# Packing step: STAGE holds the installed wavetrove/ folder.
find_program(ZIP_EXECUTABLE zip)
if(NOT ZIP_EXECUTABLE)
  message(FATAL_ERROR "the dek target needs zip (Debian package zip)")
endif()

# The package name carries the platform names of every platform whose modules it holds,
# in the order of cmake/platforms.txt.
include(${CMAKE_CURRENT_LIST_DIR}/platforms.cmake)
set(platforms "")
foreach(suffix packages IN ZIP_LISTS WAVETROVE_ALL_SUFFIXES WAVETROVE_ALL_PACKAGES)
  file(GLOB modules "${STAGE}/wavetrove/*.${suffix}")
  if(modules)
    string(REPLACE "," ")(" packages "${packages}")
    string(APPEND platforms "(${packages})")
  endif()
endforeach()
if(platforms STREQUAL "")
  message(FATAL_ERROR "no modules found in ${STAGE}/wavetrove")
endif()

set(dek "${OUTPUT_DIR}/wavetrove[v${VERSION}]${platforms}.dek")
file(REMOVE "${dek}" "${dek}.txt" "${dek}.sha256")
execute_process(
  COMMAND ${ZIP_EXECUTABLE} -q -r -X "${dek}" wavetrove
  WORKING_DIRECTORY ${STAGE}
  RESULT_VARIABLE zip_result)
if(NOT zip_result EQUAL 0)
  message(FATAL_ERROR "zip failed: ${zip_result}")
endif()

# Objects list: one "<class><TAB><description>" line per class (per help patch), the
# description taken from the DESCRIPTION line of the help patch (Pd may break saved lines).
file(GLOB help_patches RELATIVE "${STAGE}/wavetrove" "${STAGE}/wavetrove/*-help.pd")
list(SORT help_patches)
set(objects "")
foreach(help IN LISTS help_patches)
  string(REGEX REPLACE "-help\\.pd$" "" class "${help}")
  file(READ "${STAGE}/wavetrove/${class}-help.pd" patch)
  string(REGEX REPLACE "[\r\n]+" " " patch "${patch}")
  if(NOT patch MATCHES "#X text [-0-9.]+ [-0-9.]+ DESCRIPTION ([^;]*);")
    message(FATAL_ERROR "${class}-help.pd has no DESCRIPTION")
  endif()
  set(description "${CMAKE_MATCH_1}")
  string(REGEX REPLACE " *, f [0-9]+$" "" description "${description}")
  string(REGEX REPLACE " *\\\\([,;$])" "\\1" description "${description}")
  string(REGEX REPLACE "  +" " " description "${description}")
  string(APPEND objects "${class}\t${description}\n")
endforeach()
file(WRITE "${dek}.txt" "${objects}")

file(SHA256 "${dek}" digest)
file(WRITE "${dek}.sha256" "${digest}\n")
message(STATUS "wrote ${dek}")
