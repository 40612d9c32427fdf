# The budgets of answer, chat and studio prompts in the session's context, and the question filters' SQL.
target_sources(QorLibrary PRIVATE)
