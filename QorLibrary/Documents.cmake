# The document and record stores: intake, chunks and full-text search, library rows, stored cards,
# people, the index write, edits, duplicates and recovery; with the pieces of the neighbouring
# stores they build on (journal entries, funding accounts, statement coverage).
target_sources(QorLibrary PRIVATE



)

