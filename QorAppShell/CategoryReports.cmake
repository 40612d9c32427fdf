# What the register's categorised transactions add up to: the category profit and loss, and the
# budgets and classes pages built on it.
target_sources(QorAppShell PRIVATE

)

