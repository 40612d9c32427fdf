# Model reading: the model session, the page transcript and its line boxes, page texts, the page
# reader with its second look, and the text and token-budget helpers.
target_sources(QorLibrary PRIVATE

)

# The model session and the page reader link the inference client and the page service's client.
target_link_libraries(QorLibrary PUBLIC QorInference QorPagesClient)

