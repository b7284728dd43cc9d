# libmatch: address codes per second with the kit's tables, through the exports.
if(TARGET match)
  toolkit_benchmark(match_address_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_address_bench.cpp LINK match)
  # match.h includes qz_export.h, which lives with the table store's headers.
  target_include_directories(match_address_bench PRIVATE $<TARGET_PROPERTY:tables,INTERFACE_INCLUDE_DIRECTORIES>)
  add_dependencies(match_address_bench vocabulary)
endif()
