# The budgets of answer, chat and studio prompts in the session's context, and the question filters' SQL.
target_sources(QorLibrary PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PromptBudget.cpp)
target_sources(QorSearchTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/PlanFilterTests.cpp)
