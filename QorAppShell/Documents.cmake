# The Import page and the documents page: the drop zone, the reading progress card, and their
# tests on real libraries.
target_sources(QorAppShell PRIVATE



















  ${CMAKE_CURRENT_LIST_DIR}/DropOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DropZone.cpp

  ${CMAKE_CURRENT_LIST_DIR}/ReadingProgressCard.cpp

  ${CMAKE_CURRENT_LIST_DIR}/UploadPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UploadWatchRow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WatchedFolderPoller.cpp
)

