# The watched folder's wake-up over inotify.
target_sources(QorPlatform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FolderWatch.cpp)
