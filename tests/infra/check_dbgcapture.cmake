# cmake -DRUN=<emulator> -DCAPTURE=<dbgcapture.exe> -DPROGRAM=<dbgprint.exe>
#       -DEXPECTED=<file> -DOUT=<file> -P check_dbgcapture.cmake
file(REMOVE ${OUT})
execute_process(COMMAND ${RUN} ${CAPTURE} -o ${OUT} -- ${PROGRAM}
                RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 7)
  message(FATAL_ERROR "dbgcapture returned '${rc}', the program's exit code is 7")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  file(READ ${OUT} got HEX)
  string(SUBSTRING "${got}" 0 400 got)
  message(FATAL_ERROR "captured text differs from ${EXPECTED}; first bytes: ${got}")
endif()
