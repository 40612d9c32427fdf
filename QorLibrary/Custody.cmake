# The chain of custody's outside evidence: RFC 3161 time-stamps, OpenTimestamps proofs checked
# down to Bitcoin block headers, the anchors kept in the library, the export and step records.
target_sources(QorLibrary PRIVATE

)
target_link_libraries(QorLibrary PUBLIC QorPlatform qor_custody_settings)

