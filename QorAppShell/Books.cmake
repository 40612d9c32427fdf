# The books' own pages: the chart of accounts, the journal and the recurring entries.

target_sources(QorAppShell PRIVATE

)

