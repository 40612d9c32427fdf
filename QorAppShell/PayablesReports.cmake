# Financial Reports: the reports tab of the accounting area with its report period controls.
target_sources(QorAppShell PRIVATE

)

