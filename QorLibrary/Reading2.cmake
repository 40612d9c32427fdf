# Model reading, second half: the card prompt and the conversion of its answers, cut-off answers,
# statements read in parts, the figure and date checks of prose, the prose writer, and the model manifest.
target_sources(QorLibrary PRIVATE

)

