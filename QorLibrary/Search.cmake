# Search and answers from the store: the vector index, the library search, question dates and
# plans, the exact spending and listing answers, payment matching and the model-written reports.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QOR_SEARCH_BLAS REQUIRED IMPORTED_TARGET openblas)
target_sources(QorLibrary PRIVATE

)
target_link_libraries(QorLibrary PRIVATE PkgConfig::QOR_SEARCH_BLAS)

