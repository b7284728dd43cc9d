# libgrouptag: cluster keys per second with the kit's tables.
if(TARGET grouptag_core)
  toolkit_benchmark(grouptag_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/grouptag_bench.cpp
    ${CMAKE_SOURCE_DIR}/libraries/grouptag/src/exports.cpp LINK grouptag_core)
  add_dependencies(grouptag_bench vocabulary)
endif()
