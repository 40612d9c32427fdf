# Two reports of the reports page: the unpaid bills by age and the financial ratios of the books.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PayablesAging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayablesRatios.cpp)

