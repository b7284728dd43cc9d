# Normwell's data analysis: the engine over one million values beside `sort | uniq -c`, and the
# whole analysis run over 100,000 sample contacts beside a bare walk of the same field.
if(TARGET normwell_ui AND TARGET brimapp)
  toolkit_benchmark(normwell_analysis_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/normwell_analysis_bench.cpp LINK normwell_ui)
  add_dependencies(normwell_analysis_bench brimapp vocabulary)
endif()
