# Match quality: precision, recall and F1 of Twinseek's match keys against two plain keys, on the
# sample contacts brimapp writes (their generator knows which entries are one contact). The keys
# come from the match run's own code (match_key.cpp in twinseek_ui) and the kit's tables.
if(TARGET twinseek_ui AND TARGET brimlode_core)
  toolkit_benchmark(match_quality_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_quality_bench.cpp
    LINK twinseek_ui brimlode_core)
  add_dependencies(match_quality_bench vocabulary)
endif()
