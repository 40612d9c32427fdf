# The journal problems banner above the ledger reports, and the tax year and payee reports.
target_sources(QorAppShell PRIVATE

)

