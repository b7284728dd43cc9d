# The whole match run: TMainForm::MatchButtonClick over 10,000 and 100,000 sample contacts against
# a real brimapp, write-back off (all criteria) and on, with contacts per second, peak memory and
# the time over the best of three warm ordered SELECTs; before it the SELECT and the bare walk at
# 100,000 contacts. --large adds the run at 1,000,000 contacts.
if(TARGET twinseek_ui AND TARGET brimapp)
  toolkit_benchmark(match_run_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_run_bench.cpp LINK twinseek_ui SQLite::SQLite3)
  add_dependencies(match_run_bench brimapp vocabulary)
endif()
