# Bank and card files brought into the books: the file's text and digest, the column guesses,
# the register's labels and the run summaries.
target_sources(QorLibrary PRIVATE

)

