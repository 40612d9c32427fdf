# The model planner on the small real models: its time and what its plans keep, against the
# request with the product's list bounds, in the same run.
add_executable(bench_planner PlannerBench.cpp)
target_link_libraries(bench_planner PRIVATE qor_library_testing)
target_link_libraries(bench_planner PRIVATE QorLibrary)
target_compile_definitions(bench_planner PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
  QOR_SCRIPTED_INFERENCE="")
add_dependencies(bench_planner quorrel-inference)
