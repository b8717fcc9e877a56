# cmake -DRUN=<emulator> -DCAPTURE=<dbgcapture.exe> -DPROGRAM=<test.exe> -DFILTER=<gtest filter>
#       -DEXPECTED=<file> -DOUT=<file> -P check_debug_lines.cmake
# Runs one test case under the debugger capture and compares, byte for byte, the debug
# text between the case's markers "<<<\n" and ">>>\n" with EXPECTED.
file(REMOVE ${OUT})
execute_process(COMMAND ${RUN} ${CAPTURE} -o ${OUT} -- ${PROGRAM} --gtest_filter=${FILTER} --gtest_also_run_disabled_tests
                RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the test case under dbgcapture returned '${rc}'")
endif()
file(READ ${OUT} captured)
string(FIND "${captured}" "<<<\n" begin)
string(FIND "${captured}" ">>>\n" end)
if(begin EQUAL -1 OR end EQUAL -1 OR end LESS begin)
  message(FATAL_ERROR "markers not found in the captured text:\n${captured}")
endif()
math(EXPR begin "${begin} + 4")
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${captured}" ${begin} ${length} between)
file(READ ${EXPECTED} expected)
if(NOT between STREQUAL expected)
  message(FATAL_ERROR "debug lines differ.\n--- expected\n${expected}\n--- captured\n${between}")
endif()
