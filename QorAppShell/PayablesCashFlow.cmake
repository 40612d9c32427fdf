# The cash flow statement of the reports and its month-end cash chart.
target_sources(QorAppShell PRIVATE

)

