# The model-written insights on the books: the facts of a period, the shared cache of notes and
# the card that shows them.
target_sources(QorAppShell PRIVATE

)

