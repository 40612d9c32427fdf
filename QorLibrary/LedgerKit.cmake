# The ledger's row model: every document transaction and bank line as one row, with pairs,
# categories, links and classes.
target_sources(QorLibrary PRIVATE
)

