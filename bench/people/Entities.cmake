# The entity model and the name matcher; the graph page's first draw in the web engine.
add_executable(bench_entities ${CMAKE_CURRENT_SOURCE_DIR}/EntitiesBench.cpp)
target_link_libraries(bench_entities PRIVATE QorLibrary)
add_executable(bench_entity_graph ${CMAKE_CURRENT_SOURCE_DIR}/EntityGraphBench.cpp)
target_link_libraries(bench_entity_graph PRIVATE qor_entitygraph)
