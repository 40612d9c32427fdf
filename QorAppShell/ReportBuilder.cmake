# The report builder: its settings strip, the table with the fixed label column, and the page that
# loads the books once and saves, opens and exports custom reports.
target_sources(QorAppShell PRIVATE

)

