# The Import page and the documents page: the drop zone, the reading progress card, and their
# tests on real libraries.
target_sources(QorAppShell PRIVATE

)

