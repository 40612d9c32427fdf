# The accounting area and the ledger page kit every accounting page is built from.
target_sources(QorAppShell PRIVATE

)

