# Two reports of the reports page: the unpaid bills by age and the financial ratios of the books.
target_sources(QorAppShell PRIVATE

)

