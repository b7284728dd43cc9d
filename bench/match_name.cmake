# Name match codes per second through libmatch's exports, on the kit's vocabulary.
if(TARGET match)
  toolkit_benchmark(match_name_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_name_bench.cpp LINK match)
  # match.h includes qz_export.h, which lives with the table store's headers.
  target_include_directories(match_name_bench PRIVATE $<TARGET_PROPERTY:tables,INTERFACE_INCLUDE_DIRECTORIES>)
  add_dependencies(match_name_bench vocabulary)
endif()
