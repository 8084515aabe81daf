# The cost of a painter run, a cached paint and a drag move; built with the tests, and in a
# release tree without them when VESK_BUILD_BENCHMARKS is on. Run by hand, not a test.
find_package(benchmark REQUIRED)
add_executable(layout_preview_benchmark "${CMAKE_CURRENT_LIST_DIR}/layout_preview_benchmark.cpp")
target_link_libraries(layout_preview_benchmark PRIVATE
  vesk_workspace benchmark::benchmark vesk::warnings)
set_target_properties(layout_preview_benchmark PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/bin")
