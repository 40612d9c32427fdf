# The chain of custody's outside evidence: RFC 3161 time-stamps, OpenTimestamps proofs checked
# down to Bitcoin block headers, the anchors kept in the library, the export and step records.
set(QOR_CUSTODY_QUALIFIED_AUTHORITY "https://timestamp.sectigo.com/qualified" CACHE STRING
  "The qualified RFC 3161 time-stamp authority, the default one")
set(QOR_CUSTODY_FREE_AUTHORITY "https://freetsa.org/tsr" CACHE STRING "The free RFC 3161 time-stamp authority")
set(QOR_CUSTODY_QUALIFIED_ROOT "${CMAKE_CURRENT_SOURCE_DIR}/certificates/sectigo-qualified-ts-ca-r35.pem" CACHE FILEPATH
  "PEM root certificate of the qualified authority's time-stamping hierarchy")
set(QOR_CUSTODY_FREE_ROOT "${CMAKE_CURRENT_SOURCE_DIR}/certificates/freetsa-root.pem" CACHE FILEPATH
  "PEM root certificate of the free authority")
set(QOR_CUSTODY_CALENDARS "https://alice.btc.calendar.opentimestamps.org;https://finney.calendar.eternitywall.com"
  CACHE STRING "The two OpenTimestamps calendars, in order")
set(QOR_CUSTODY_EXPLORERS "https://blockstream.info/api;https://mempool.space/api" CACHE STRING
  "The two Bitcoin block explorers: the header comes from the first, the second confirms its hash")
set(QOR_CUSTODY_OTS_CLIENT_SOURCE "https://github.com/opentimestamps/opentimestamps-client" CACHE STRING
  "Where the export's README sends people for the OpenTimestamps client")
set(QOR_CUSTODY_OTS_WEB_SITE "https://opentimestamps.org" CACHE STRING
  "The OpenTimestamps web site where a proof can be uploaded")

foreach(root QUALIFIED FREE)
  set(QOR_${root}_ROOT_TEXT "")
  if(EXISTS "${QOR_CUSTODY_${root}_ROOT}")
    file(READ "${QOR_CUSTODY_${root}_ROOT}" QOR_${root}_ROOT_TEXT)
  else()
    message(WARNING "No root certificate at ${QOR_CUSTODY_${root}_ROOT}: stamps of that authority won't verify")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/CustodyRoots.h.in ${CMAKE_CURRENT_BINARY_DIR}/custody/CustodyRoots.h)

list(GET QOR_CUSTODY_CALENDARS 0 QOR_CALENDAR_1)
list(GET QOR_CUSTODY_CALENDARS 1 QOR_CALENDAR_2)
list(GET QOR_CUSTODY_EXPLORERS 0 QOR_EXPLORER_1)
list(GET QOR_CUSTODY_EXPLORERS 1 QOR_EXPLORER_2)
add_library(qor_custody_settings STATIC ${CMAKE_CURRENT_SOURCE_DIR}/CustodySettings.cpp)
target_include_directories(qor_custody_settings PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/custody
  PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(qor_custody_settings PRIVATE
  QOR_CUSTODY_QUALIFIED_AUTHORITY="${QOR_CUSTODY_QUALIFIED_AUTHORITY}"
  QOR_CUSTODY_FREE_AUTHORITY="${QOR_CUSTODY_FREE_AUTHORITY}"
  QOR_CUSTODY_CALENDAR_1="${QOR_CALENDAR_1}" QOR_CUSTODY_CALENDAR_2="${QOR_CALENDAR_2}"
  QOR_CUSTODY_EXPLORER_1="${QOR_EXPLORER_1}" QOR_CUSTODY_EXPLORER_2="${QOR_EXPLORER_2}"
  QOR_CUSTODY_OTS_CLIENT_SOURCE="${QOR_CUSTODY_OTS_CLIENT_SOURCE}"
  QOR_CUSTODY_OTS_WEB_SITE="${QOR_CUSTODY_OTS_WEB_SITE}")
qor_warnings(qor_custody_settings)

target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/BitcoinHeader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CustodyExport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CustodySteps.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CustodyTimestamp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CustodyStore+Anchors.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CustodyStore+CustodyExport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CustodyStore+CustodySteps.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/OpenTimestamps.cpp)
target_link_libraries(QorLibrary PUBLIC QorPlatform qor_custody_settings)

# The application links the built settings; the tests link settings that point at loopback
# servers and test authorities of their own (tests/CustodyTestSettings.cpp).
qor_add_gtest(QorCustodyTests LABELS library custody
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/testing/CustodyTestSettings.cpp

    ${CMAKE_CURRENT_SOURCE_DIR}/tests/CustodyTimestampTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/OpenTimestampsTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/BitcoinHeaderTests.cpp

    ${CMAKE_CURRENT_SOURCE_DIR}/tests/CustodyAnchorsTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/CustodyExportTests.cpp
  DEPS QorLibrary qor_library_testing qor_test_support OpenSSL::Crypto)
