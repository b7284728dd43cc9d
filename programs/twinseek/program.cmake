# Twinseek's windows build as the static library twinseek_ui, which the program and the tests
# link; the program goes to the kit's bin/ folder with its two button pictures, and its help
# to the kit's Help/ folder.
set(twinseek_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(twinseek_ui STATIC
  ${twinseek_dir}/twinseek_state.cpp
  ${twinseek_dir}/twinseek_windows.cpp
  ${twinseek_dir}/main_form.cpp
  ${twinseek_dir}/match_run.cpp
  ${twinseek_dir}/match_key.cpp
  ${twinseek_dir}/report_display.cpp
  ${twinseek_dir}/load_form.cpp
  ${twinseek_dir}/append_codes_form.cpp
  ${twinseek_dir}/graph_form.cpp
  ${twinseek_dir}/report_form.cpp
  ${twinseek_dir}/preview_form.cpp
  ${twinseek_dir}/saved_report.cpp)
target_include_directories(twinseek_ui PUBLIC ${twinseek_dir})
target_link_libraries(twinseek_ui PUBLIC match common platform_ui platform_report Qt6::Widgets)
foreach(dep dde finder)
  if(TARGET ${dep})
    target_link_libraries(twinseek_ui PUBLIC ${dep})
  endif()
endforeach()

toolkit_program(twinseek ${twinseek_dir}/twinseek_main.cpp)
target_link_libraries(twinseek PRIVATE twinseek_ui)

# The forward button's pictures, drawn by a small tool at build time.
add_executable(twinseek_pictures ${twinseek_dir}/pictures/draw_pictures.cpp)
add_custom_command(
  OUTPUT ${KIT_BIN}/traffic.bmp ${KIT_BIN}/arrow4r.bmp
  COMMAND twinseek_pictures ${KIT_BIN}
  DEPENDS twinseek_pictures
  COMMENT "Drawing Twinseek's button pictures")
add_custom_command(
  OUTPUT ${KIT_HELP}/raVirur.html
  COMMAND ${CMAKE_COMMAND} -E copy ${twinseek_dir}/help/raVirur.html ${KIT_HELP}/raVirur.html
  DEPENDS ${twinseek_dir}/help/raVirur.html)
add_custom_target(twinseek_files ALL DEPENDS ${KIT_BIN}/traffic.bmp ${KIT_BIN}/arrow4r.bmp ${KIT_HELP}/raVirur.html)
add_dependencies(twinseek twinseek_files)
install(FILES ${KIT_BIN}/traffic.bmp ${KIT_BIN}/arrow4r.bmp DESTINATION bin)
install(FILES ${KIT_HELP}/raVirur.html DESTINATION Help)

file(GLOB twinseek_tests CONFIGURE_DEPENDS ${twinseek_dir}/tests/*_test.cpp)
if(twinseek_tests)
  toolkit_test(twinseek_tests SOURCES ${twinseek_tests} LINK twinseek_ui Qt6::Test)
  add_dependencies(twinseek_tests twinseek twinseek_files vocabulary)
  if(TARGET brimapp)
    add_dependencies(twinseek_tests brimapp)  # the append dialog's field list comes from a real server
  endif()
  if(TARGET brimlode_core)
    target_link_libraries(twinseek_tests PRIVATE brimlode_core)  # the match run's tests write their own contacts
    target_include_directories(twinseek_tests PRIVATE ${CMAKE_SOURCE_DIR}/programs/common/tests
                                                      ${CMAKE_SOURCE_DIR}/brimlode/tests)  # damaged databases
  endif()
endif()
