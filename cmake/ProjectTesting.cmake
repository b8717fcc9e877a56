# GoogleTest from Debian's sources, built unoptimised (it is large and only drives tests).
include_guard(GLOBAL)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  target_compile_options(${t} PRIVATE -O0 -g0)
endforeach()

# velmora_add_gtest(NAME name SOURCES ... LIBS ... [LABELS ...] [PROPERTIES ...])
# A GoogleTest program; each test case becomes its own ctest entry. On the Windows
# target it runs under Wine through the emulator (tests/tools/wine-run.sh).
# LABELS gui marks a program that shows windows, uses the screen, the mouse or the
# keyboard focus: its tests get RESOURCE_LOCK display, and scripts/test.sh runs
# them one at a time after the others (a test locking display without the label
# would still run beside the non-gui tests). LABELS exclusive: the program's tests also
# run alone, e.g. because they change the prefix's registry. PROPERTIES are extra ctest
# properties with single values (e.g. ENVIRONMENT VAR=value); tests run in the build
# folder of the calling CMakeLists.txt.
function(velmora_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gmock gtest_main)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_LIST ${T_NAME}_TESTS
    PROPERTIES TIMEOUT 300 ${T_PROPERTIES})
  # gtest_discover_tests flattens list values (LABELS a;b would become LABELS a), so
  # labels and locks are set by a file ctest reads after the discovered tests.
  set(_extra "")
  if(T_LABELS)
    string(APPEND _extra " LABELS [==[${T_LABELS}]==]")
  endif()
  if("gui" IN_LIST T_LABELS)
    string(APPEND _extra " RESOURCE_LOCK display")
  endif()
  if(_extra)
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake)
    file(WRITE ${_file}
      "foreach(_t IN LISTS ${T_NAME}_TESTS)\n  set_tests_properties(\"\${_t}\" PROPERTIES${_extra})\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
  endif()
endfunction()

# velmora_gui_tests(test ...): plain add_test() tests that use the screen, like LABELS
# gui of velmora_add_gtest. Call it in the folder that added the tests.
function(velmora_gui_tests)
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS gui)
  set_property(TEST ${ARGN} APPEND PROPERTY RESOURCE_LOCK display)
endfunction()

# velmora_register_com(target ...)
# The DLL of each target is a COM server: scripts/test.sh and scripts/run.sh register
# it in the build's Wine prefix (wine regsvr32 /s) before the tests or the program run.
# The list is written at the end of configuring to ${CMAKE_BINARY_DIR}/regsvr32.list,
# one DLL path a line.
function(velmora_register_com)
  if(NOT VELMORA_WINDOWS)
    return()
  endif()
  foreach(_t ${ARGN})
    if(NOT TARGET ${_t})
      message(FATAL_ERROR "velmora_register_com: ${_t} is not a target")
    endif()
    set_property(GLOBAL APPEND PROPERTY VELMORA_COM_SERVERS ${_t})
  endforeach()
  get_property(_deferred GLOBAL PROPERTY VELMORA_COM_LIST_DEFERRED)
  if(NOT _deferred)
    set_property(GLOBAL PROPERTY VELMORA_COM_LIST_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _velmora_write_com_list)
  endif()
endfunction()

# velmora_register_com_for_run(target ...)
# The same for scripts/run.sh's prefix alone (${CMAKE_BINARY_DIR}/regsvr32-run.list): the
# COM servers users get, where the tests register a test build of theirs.
function(velmora_register_com_for_run)
  if(NOT VELMORA_WINDOWS)
    return()
  endif()
  foreach(_t ${ARGN})
    if(NOT TARGET ${_t})
      message(FATAL_ERROR "velmora_register_com_for_run: ${_t} is not a target")
    endif()
    set_property(GLOBAL APPEND PROPERTY VELMORA_RUN_COM_SERVERS ${_t})
  endforeach()
  get_property(_deferred GLOBAL PROPERTY VELMORA_COM_LIST_DEFERRED)
  if(NOT _deferred)
    set_property(GLOBAL PROPERTY VELMORA_COM_LIST_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _velmora_write_com_list)
  endif()
endfunction()

function(_velmora_write_com_list)
  foreach(_list VELMORA_COM_SERVERS:regsvr32.list VELMORA_RUN_COM_SERVERS:regsvr32-run.list)
    string(REPLACE ":" ";" _pair ${_list})
    list(GET _pair 0 _property)
    list(GET _pair 1 _file)
    get_property(_servers GLOBAL PROPERTY ${_property})
    if(_servers)
      list(REMOVE_DUPLICATES _servers)
    endif()
    set(_content "")
    foreach(_t ${_servers})
      string(APPEND _content "$<TARGET_FILE:${_t}>\n")
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/${_file} CONTENT "${_content}")
  endforeach()
endfunction()

# Without any COM server the list is empty, never stale from an earlier configure.
if(VELMORA_WINDOWS)
  file(WRITE ${CMAKE_BINARY_DIR}/regsvr32.list "")
  file(WRITE ${CMAKE_BINARY_DIR}/regsvr32-run.list "")
endif()
