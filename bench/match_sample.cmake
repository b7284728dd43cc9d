# Match codes per second on brimapp's sample contacts: each generator over its field in Twinseek's
# run, and the six codes of one record.
if(TARGET match AND TARGET brimlode_core)
  toolkit_benchmark(match_sample_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_sample_bench.cpp LINK match brimlode_core)
  target_include_directories(match_sample_bench PRIVATE $<TARGET_PROPERTY:tables,INTERFACE_INCLUDE_DIRECTORIES>)
  add_dependencies(match_sample_bench vocabulary)
endif()
