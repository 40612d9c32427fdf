# What comes before the intake: pictures written as PDFs, e-mail attachments, the staging folder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QOR_PICTURE_DEPS REQUIRED IMPORTED_TARGET libheif libtiff-4 libjpeg libpng zlib)
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ImportPreparation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MailAttachments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicturePDF.cpp
)
# Their headers lie on the compiler's own path: only the libraries are linked, so the rest of the
# library keeps its compile lines.
target_link_libraries(QorLibrary PRIVATE ${QOR_PICTURE_DEPS_LINK_LIBRARIES})

qor_add_gtest(QorPictureTests LABELS library pictures
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/PicturePDFTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ImportPreparationTests.cpp
  DEPS QorLibrary qor_library_testing QorPDFWriters qor_test_support PkgConfig::QOR_PICTURE_DEPS
  ENV LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/tests/heic-lsan.supp)
