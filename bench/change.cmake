# libchange: values standardized per second, phrase mode and element mode.
if(TARGET change_core)
  toolkit_benchmark(change_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/change_bench.cpp
    ${CMAKE_SOURCE_DIR}/libraries/change/src/exports.cpp LINK change_core)
endif()
