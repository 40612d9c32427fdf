# The bookkeeping store: chart of accounts, journal, reports, bank files, posting, reconciliation,
# fixed assets and recurring entries.
target_sources(QorLibrary PRIVATE

)

