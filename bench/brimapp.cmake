# brimapp: a full walk reading nine fields of 100,000 sample contacts beside one ordered SELECT,
# through the interpreter and over the conversation to a real brimapp process; request round trips
# per second; the walk beside eight busy threads, adaptive waiting against plain blocking waits and
# against the quiet walk; 1, 2, 4 and 8 walkers at once; another conversation's delay while a slow
# filter runs; the write-ahead log and replaces per second, alone, beside a waiting conversation and
# beside four walkers; 1, 2 and 6 writers at once, and a walker beside writers; 6 writers beside
# four walkers and two clients that stand in a read on one conversation while they write through
# another; the server's memory beside 16 walkers of 1,000,000 contacts.
if(TARGET brimlode_core AND TARGET brimapp)
  toolkit_benchmark(brimapp_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/brimapp_bench.cpp LINK brimlode_core dde SQLite::SQLite3)
  target_include_directories(brimapp_bench PRIVATE ${CMAKE_SOURCE_DIR}/brimlode/tests)
  add_dependencies(brimapp_bench brimapp)
endif()
