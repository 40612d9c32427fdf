# The Fetch Statements page's refresh at 200 sites against one read of its data alone, and the
# CPU it takes while shown and idle against an idle window without it; offscreen.
add_executable(bench_fetch_page FetchPageBench.cpp)
target_link_libraries(bench_fetch_page PRIVATE QorAppShell qor_fetchpage)
