# Shared build rules: the kit layout, the libraries' export discipline, tests and benchmarks.

# The run-time kit: bin/ holds the programs, the libraries and the stand-in server; beside it
# lie the working folders that the programs look for.
set(KIT_DIR ${CMAKE_BINARY_DIR}/kit)
set(KIT_BIN ${KIT_DIR}/bin)
set(KIT_LIB ${KIT_DIR}/Lib)
set(KIT_HELP ${KIT_DIR}/Help)
set(KIT_TEMP ${KIT_DIR}/Temp)
set(KIT_SCHEMES ${KIT_DIR}/Schemes)
file(MAKE_DIRECTORY ${KIT_BIN} ${KIT_LIB} ${KIT_HELP} ${KIT_TEMP} ${KIT_SCHEMES})

# Adds each listed folder that has a CMakeLists.txt, so parts can land one at a time.
function(toolkit_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
    endif()
  endforeach()
endfunction()

# toolkit_library(<name> [CORE <sources...>] EXPORTS <sources...> SYMBOLS <QZ...> [LINK <libs...>])
# Builds <name>_core, a static library of the internals with hidden visibility that tests link
# (CORE, or else every src/*.cpp but the EXPORTS), and lib<name>.so in the kit's bin/ folder,
# which exports exactly SYMBOLS. Every library keeps its own copy of the table store, so nothing
# but the QZ functions may be visible.
function(toolkit_library name)
  cmake_parse_arguments(ARG "" "" "CORE;EXPORTS;SYMBOLS;LINK" ${ARGN})
  if(NOT ARG_CORE)
    file(GLOB ARG_CORE CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
    foreach(e IN LISTS ARG_EXPORTS)
      list(REMOVE_ITEM ARG_CORE ${CMAKE_CURRENT_SOURCE_DIR}/${e})
    endforeach()
  endif()
  add_library(${name}_core STATIC ${ARG_CORE})
  target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name}_core PUBLIC tables ${ARG_LINK})
  set_target_properties(${name}_core PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

  add_library(${name} SHARED ${ARG_EXPORTS})
  # The public header needs qz_export.h from the table store's folder.
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    $<TARGET_PROPERTY:tables,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${name} PRIVATE ${name}_core)
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${KIT_BIN})

  string(REPLACE ";" "," symbols "${ARG_SYMBOLS}")
  add_test(NAME ${name}.exports
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-exports.sh $<TARGET_FILE:${name}> ${symbols})
endfunction()

# toolkit_program(<name> <sources...>): a program in the kit's bin/ folder that finds the
# libraries beside it.
function(toolkit_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KIT_BIN}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# toolkit_test(<name> SOURCES <...> LINK <...>): a GoogleTest executable registered with CTest.
# KIT_DIR tells a test where the built kit (tables, programs) lies.
function(toolkit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KIT_DIR="${KIT_DIR}" SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# toolkit_benchmark(<name> SOURCES <...> LINK <...>): a Google Benchmark program in bench/.
function(toolkit_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE KIT_DIR="${KIT_DIR}" SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()
