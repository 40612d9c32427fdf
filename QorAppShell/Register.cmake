# The transactions register: its rows, filters, loading, table, selection, actions and page.
target_sources(QorAppShell PRIVATE

)

