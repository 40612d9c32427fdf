# The accounting dashboard: its period, figures, charts and page.
target_sources(QorAppShell PRIVATE

)

