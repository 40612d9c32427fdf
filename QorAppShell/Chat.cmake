# The chat and ask pages: the chat model with its answers written off the GUI thread, the answer
# view with its sources and citation cards, the chat pane, the ask page, the starter prompts, the
# reading line and the chat memory settings, with their tests over a real library.
target_sources(QorAppShell PRIVATE

)
target_link_libraries(QorAppShell PRIVATE QorKeepAwake)

