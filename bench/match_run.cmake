# The whole match run: TMainForm::MatchButtonClick over 10,000 and 100,000 sample contacts against
# a real brimapp, write-back off (all criteria) and on, with contacts per second and peak memory.
if(TARGET twinseek_ui AND TARGET brimapp)
  toolkit_benchmark(match_run_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_run_bench.cpp LINK twinseek_ui)
  add_dependencies(match_run_bench brimapp vocabulary)
endif()
