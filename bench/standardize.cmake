if(TARGET standardize)
  toolkit_benchmark(standardize_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/standardize_bench.cpp LINK standardize)
  add_dependencies(standardize_bench vocabulary)
endif()
