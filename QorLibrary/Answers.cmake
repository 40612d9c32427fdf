# Question answering and chat: answer records and texts, follow-up questions, the chat store,
# the asker's ways of answering and the chat agent.
target_sources(QorLibrary PRIVATE

)

