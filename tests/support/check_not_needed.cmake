# Run as: cmake -DOBJDUMP=<objdump> -DBINARY=<file> -DFORBIDDEN=<regex> -P check_not_needed.cmake
# The binary needs no shared library whose name matches FORBIDDEN.
execute_process(COMMAND "${OBJDUMP}" -p "${BINARY}" OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${BINARY}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
foreach(line ${needed})
  if(line MATCHES "${FORBIDDEN}")
    message(FATAL_ERROR "${BINARY} needs a forbidden library: ${line}")
  endif()
endforeach()
