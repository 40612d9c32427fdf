# The statements of the books: the balance sheet, the profit and loss of the books and the trial
# balance, with their report bar, own and owe strip and empty state.
target_sources(QorAppShell PRIVATE

)

