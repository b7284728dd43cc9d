# Request round trips on one conversation, against a server on its own thread.
if(TARGET dde)
  toolkit_benchmark(dde_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dde_bench.cpp LINK dde)
endif()
