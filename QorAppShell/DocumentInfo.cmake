# The info tab of a document's page: its sections, the read fields by type, line items with their
# categories, the corrections and the changes with undo, with their tests on real libraries.
target_sources(QorAppShell PRIVATE

)

