# The library window's home page and its first-run card, the document exports and the tray icon's
# state, with their tests over a real library.
target_sources(QorAppShell PRIVATE


)

