# What comes before the intake: pictures written as PDFs, e-mail attachments, the staging folder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QOR_PICTURE_DEPS REQUIRED IMPORTED_TARGET libheif libtiff-4 libjpeg libpng zlib)
target_sources(QorLibrary PRIVATE



)
# Their headers lie on the compiler's own path: only the libraries are linked, so the rest of the
# library keeps its compile lines.
target_link_libraries(QorLibrary PRIVATE ${QOR_PICTURE_DEPS_LINK_LIBRARIES})

