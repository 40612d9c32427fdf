# The record store's tables of the feature pages, with their tests.
target_sources(QorLibrary PRIVATE

)

