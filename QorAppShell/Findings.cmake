# Findings over the books: the anomalies page and the possible-assets list.
target_sources(QorAppShell PRIVATE

)

