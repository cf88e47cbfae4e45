# What every project that tests the modules shares: the root build's tests, the fuzzers,
# the benchmark and the golden tool. Included after the wavetrove folder is added.
#   wavetrove_testkit              the kit's headers, the frame's (frame/bits.hpp) and the
#                                  generated wavetrove_classes.hpp (an interface library)
#   WAVETROVE_CLASS_ROUTINES       the sources of class_routines.hpp's tables
#   WAVETROVE_MULTICHANNEL_HOST    the source that makes the test host one of multichannel
#                                  signals, for an executable of its own
#   wavetrove_add_test_host(name)  the test host as a static library, compiled with the
#                                  modules' arithmetic flags, after the modules it loads;
#                                  flags of the calling folder (sanitizers) apply to it
if(NOT TARGET wavetrove_testkit)
  add_library(wavetrove_testkit INTERFACE)
  target_include_directories(wavetrove_testkit INTERFACE ${CMAKE_CURRENT_LIST_DIR} ${WAVETROVE_FRAME_DIR} ${WAVETROVE_GENERATED_DIR})
endif()

# Each class's perform routines in every build, from the class sources (class_routines.hpp).
set(WAVETROVE_CLASS_ROUTINES)
foreach(target IN LISTS WAVETROVE_CLASS_TARGETS)
  list(APPEND WAVETROVE_CLASS_ROUTINES ${CMAKE_CURRENT_LIST_DIR}/class_routines/${target}.cpp)
endforeach()
set(WAVETROVE_MULTICHANNEL_HOST ${CMAKE_CURRENT_LIST_DIR}/host/multichannel_host.cpp)

function(wavetrove_add_test_host name)
  set(host ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/host)
  add_library(${name} STATIC ${host}/pd_test_host.cpp)
  target_include_directories(${name} PUBLIC ${host} ${WAVETROVE_FRAME_DIR})
  target_include_directories(${name} SYSTEM PUBLIC ${PD_INCLUDE_DIR})
  target_compile_options(${name} PUBLIC ${WAVETROVE_ARITHMETIC_FLAGS})
  target_compile_definitions(${name} PRIVATE
    WAVETROVE_MODULE_DIR="${WAVETROVE_MODULE_DIR}"
    WAVETROVE_MODULE_SUFFIX="${WAVETROVE_MODULE_SUFFIX}")
  target_link_libraries(${name} PUBLIC wavetrove_testkit ${CMAKE_DL_LIBS})
  # On Windows the host's functions are the program's own, not imported from pd.dll.
  if(WIN32)
    target_compile_definitions(${name} PUBLIC PD_INTERNAL)
  endif()
  add_dependencies(${name} ${WAVETROVE_CLASS_TARGETS})
endfunction()
