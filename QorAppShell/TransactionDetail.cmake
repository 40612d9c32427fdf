# The transaction detail sheet with its documents and preview, the category picker, the coverage
# label, the merchant rule offer and the rules sheet.
target_sources(QorAppShell PRIVATE

)

