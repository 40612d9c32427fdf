# The budgets of answer, chat and studio prompts in the session's context.
target_sources(QorLibrary PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PromptBudget.cpp)
