# The watched folder's rules: listing, the seen files and one scan.
target_sources(QorLibrary PRIVATE)
