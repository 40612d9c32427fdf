# The bills to pay: the bill set, the bills section of the accounting area and a bill's detail, and
# the vendors with their dialog.
target_sources(QorAppShell PRIVATE

)

