if(TARGET match)
  toolkit_benchmark(match_simple_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_simple_bench.cpp LINK match)
  # match.h includes qz_export.h, which lives with the table store's headers.
  target_include_directories(match_simple_bench PRIVATE $<TARGET_PROPERTY:tables,INTERFACE_INCLUDE_DIRECTORIES>)
  add_dependencies(match_simple_bench vocabulary)
endif()
