# brimapp: a full walk reading nine fields of 100,000 sample contacts, through the interpreter and
# over the socket to a real brimapp process, and request round trips per second on one conversation.
if(TARGET brimlode_core AND TARGET brimapp)
  toolkit_benchmark(brimapp_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/brimapp_bench.cpp LINK brimlode_core dde)
  add_dependencies(brimapp_bench brimapp)
endif()
