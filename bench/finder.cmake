# The duplicate finder on one million bucket lines, beside `sort` on the same lines.
if(TARGET finder)
  toolkit_benchmark(finder_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/finder_bench.cpp LINK finder)
endif()
