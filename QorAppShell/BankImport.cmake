# The bank file import sheet: column mapping, review and preview.
target_sources(QorAppShell PRIVATE

)

