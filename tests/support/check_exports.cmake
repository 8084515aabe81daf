# Run as: cmake -DNM=<nm> -DLIBRARY=<library> -DPATTERN=<regex> -DEXPECTED=<count>
#               -P check_exports.cmake
# The library exports exactly EXPECTED functions, each matching PATTERN (on nm's demangled
# lines), and nothing else.
execute_process(COMMAND "${NM}" -D -C --defined-only "${LIBRARY}" OUTPUT_VARIABLE symbols
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(interface 0)
foreach(line ${lines})
  if(line MATCHES "${PATTERN}")
    math(EXPR interface "${interface} + 1")
  else()
    message(FATAL_ERROR "unexpected export: ${line}")
  endif()
endforeach()
if(NOT interface EQUAL EXPECTED)
  message(FATAL_ERROR "${interface} functions exported; expected ${EXPECTED}")
endif()
