# The chain of custody's outside evidence: RFC 3161 time-stamps, OpenTimestamps proofs checked
# down to Bitcoin block headers, the anchors kept in the library, the export and step records.
target_sources(QorLibrary PRIVATE

  ${CMAKE_CURRENT_SOURCE_DIR}/CustodyStore+Anchors.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CustodyStore+CustodyExport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CustodyStore+CustodySteps.cpp
)
target_link_libraries(QorLibrary PUBLIC QorPlatform qor_custody_settings)

