# The money and due-event store: event states and recurrence, categories, rules and budgets,
# bill payment matching, statement coverage, bank-line statuses and the cash flow statement.
target_sources(QorLibrary PRIVATE

)

