# Normwell's standardization run over 100,000 sample contacts served by a real brimapp, with a
# 1,000-entry scheme that changes one record in ten, beside a bare walk reading the same field.
if(TARGET normwell_scheme AND TARGET brimapp)
  toolkit_benchmark(normwell_standardize_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/normwell_standardize_bench.cpp
                    LINK normwell_scheme)
  add_dependencies(normwell_standardize_bench brimapp)
endif()
