# Reads cmake/classes.txt, the one table of the classes:
#   WAVETROVE_CLASSES           the class names, in table order ("strayWave~" ...)
#   WAVETROVE_CLASS_TARGETS     their module targets, the names without "~"
#   WAVETROVE_CLASS_<target>_BANNER, _PHASE, _INLETS (a list of name:range)
# and defines wavetrove_write_class_header(<file>), which writes the table as C++.

set(WAVETROVE_CLASS_TABLE ${CMAKE_CURRENT_LIST_DIR}/classes.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${WAVETROVE_CLASS_TABLE})
file(STRINGS ${WAVETROVE_CLASS_TABLE} _wavetrove_lines REGEX "^[^#]")
set(WAVETROVE_CLASSES)
set(WAVETROVE_CLASS_TARGETS)
set(_wavetrove_number "-?[0-9][0-9.e+-]*|max")
foreach(_line IN LISTS _wavetrove_lines)
  if(NOT _line MATCHES "^([^ \t]+~)[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]+([^\"]*[^ \t\"])[ \t]*$")
    message(FATAL_ERROR "cmake/classes.txt: not a class line: '${_line}'")
  endif()
  set(_class ${CMAKE_MATCH_1})
  set(_phase ${CMAKE_MATCH_2})
  string(REPLACE "," ";" _inlets "${CMAKE_MATCH_3}")
  set(_banner "${CMAKE_MATCH_4}")
  string(REPLACE "~" "" _target ${_class})
  if(NOT _phase MATCHES "^(${_wavetrove_number})\\.\\.(${_wavetrove_number})$")
    message(FATAL_ERROR "cmake/classes.txt: ${_class}: phase range '${_phase}' is not lo..hi")
  endif()
  foreach(_inlet IN LISTS _inlets)
    if(NOT _inlet MATCHES "^[a-z_][a-z0-9_]*:(any|(${_wavetrove_number})\\.\\.(${_wavetrove_number}))$")
      message(FATAL_ERROR "cmake/classes.txt: ${_class}: inlet '${_inlet}' is not name:range")
    endif()
  endforeach()
  list(GET _inlets 0 _first)
  if(NOT _first MATCHES "^frequency:")
    message(FATAL_ERROR "cmake/classes.txt: ${_class}: the first signal inlet is not the frequency")
  endif()
  string(REPLACE "\\n" "" _plain "${_banner}")
  if(_plain MATCHES "\\\\")
    message(FATAL_ERROR "cmake/classes.txt: ${_class}: a backslash in the banner other than \\n")
  endif()
  foreach(_file ${_class}.cpp ${_class}-help.pd)
    if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/../wavetrove/${_file})
      message(FATAL_ERROR "cmake/classes.txt: ${_class} has no wavetrove/${_file}")
    endif()
  endforeach()
  list(APPEND WAVETROVE_CLASSES ${_class})
  list(APPEND WAVETROVE_CLASS_TARGETS ${_target})
  set(WAVETROVE_CLASS_${_target}_BANNER "${_banner}")
  set(WAVETROVE_CLASS_${_target}_PHASE ${_phase})
  set(WAVETROVE_CLASS_${_target}_INLETS ${_inlets})
endforeach()
if(NOT WAVETROVE_CLASSES)
  message(FATAL_ERROR "cmake/classes.txt names no class")
endif()
unset(_wavetrove_lines)

# A range of the table as a C++ initializer.
function(_wavetrove_cxx_range text out)
  if(text STREQUAL "any")
    set(text "-max..max")
  endif()
  string(REGEX MATCH "^(.*)\\.\\.(.*)$" _ "${text}")
  set(ends)
  foreach(end "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    if(end STREQUAL "max")
      list(APPEND ends "FLT_MAX")
    elseif(end STREQUAL "-max")
      list(APPEND ends "-FLT_MAX")
    elseif(end MATCHES "[.e]")
      list(APPEND ends "${end}f")
    else()
      list(APPEND ends "${end}.0f")
    endif()
  endforeach()
  list(JOIN ends ", " ends)
  set(${out} "{${ends}}" PARENT_SCOPE)
endfunction()

function(wavetrove_write_class_header file)
  set(inlet_tables "")
  set(entries "")
  foreach(class target IN ZIP_LISTS WAVETROVE_CLASSES WAVETROVE_CLASS_TARGETS)
    set(inlets "")
    set(count 0)
    foreach(inlet IN LISTS WAVETROVE_CLASS_${target}_INLETS)
      string(REGEX MATCH "^([^:]*):(.*)$" _ "${inlet}")
      set(name ${CMAKE_MATCH_1})
      _wavetrove_cxx_range("${CMAKE_MATCH_2}" range)
      string(APPEND inlets "    {\"${name}\", ${range}},\n")
      math(EXPR count "${count} + 1")
    endforeach()
    string(APPEND inlet_tables "inline constexpr inlet ${target}_inlets[] = {\n${inlets}};\n")
    _wavetrove_cxx_range("${WAVETROVE_CLASS_${target}_PHASE}" phase)
    string(APPEND entries "    {\"${class}\", \"${target}\", \"${WAVETROVE_CLASS_${target}_BANNER}\", ${phase}, ${count}, ${target}_inlets},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} @ONLY CONTENT [=[
// Written by CMake from cmake/classes.txt; edit the table, not this file.
#pragma once

#include <cfloat>
#include <cstddef>
#include <string_view>

namespace wavetrove_classes {

struct range {
    float lo, hi;
};

struct inlet {
    const char *name;  // "frequency", "phase_mod", ...
    range in_range;    // the values that keep every sample in [-1, 1]
};

struct class_info {
    const char *name;    // the Pd class, "peakWave~"
    const char *module;  // the module and its symbols' prefix, "peakWave"
    const char *banner;  // what the module posts when it loads
    range phase;         // phase messages that keep every sample in [-1, 1]
    std::size_t signal_inlets;
    const inlet *inlets;  // the signal inlets in order, frequency first
};

@inlet_tables@
// In the table's order.
inline constexpr class_info all[] = {
@entries@};
inline constexpr std::size_t count = sizeof all / sizeof all[0];

// The class of that class or module name, or null.
inline const class_info *find(std::string_view name) {
    for (const auto &c : all)
        if (name == c.name || name == c.module) return &c;
    return nullptr;
}

}  // namespace wavetrove_classes
]=])
endfunction()
