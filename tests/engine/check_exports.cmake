# Run as: cmake -DNM=<nm> -DLIBRARY=<libvesk_rip_ffi.so> -DEXPECTED=<count> -P check_exports.cmake
# The engine library exports the interface functions and nothing else.
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}" OUTPUT_VARIABLE symbols
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(interface 0)
foreach(line ${lines})
  if(line MATCHES " T rip_[a-z0-9_]+$")
    math(EXPR interface "${interface} + 1")
  else()
    message(FATAL_ERROR "unexpected export: ${line}")
  endif()
endforeach()
if(NOT interface EQUAL EXPECTED)
  message(FATAL_ERROR "${interface} rip_ functions exported; expected ${EXPECTED}")
endif()
