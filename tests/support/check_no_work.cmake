# Run as: cmake -DNINJA=<ninja> -DTREE=<build tree> -P check_no_work.cmake
# The tree, just built, has nothing left to do: a build with nothing changed runs no step.
execute_process(COMMAND "${NINJA}" -C "${TREE}" -n -d explain
                OUTPUT_VARIABLE planned ERROR_VARIABLE explained RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT planned MATCHES "ninja: no work to do")
  string(SUBSTRING "${explained}" 0 4000 explained)
  message(FATAL_ERROR "a build with nothing changed would run steps:\n${planned}\n${explained}")
endif()
