# Custom reports of the books: the report settings with their saved form, and the grid of figures
# computed from them.
target_sources(QorAppShell PRIVATE

)

