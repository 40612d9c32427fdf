# The table of expected model-file digests, read from QOR_MODEL_DIGESTS at configure time into
# ModelDigests.inc; a malformed line stops the configuration.
set(QOR_MODEL_DIGESTS "${CMAKE_CURRENT_LIST_DIR}/ModelDigests.sha256" CACHE FILEPATH
  "Expected SHA-256 of the published model files, in the form sha256sum writes")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QOR_MODEL_DIGESTS}")

file(STRINGS "${QOR_MODEL_DIGESTS}" digest_lines)
set(digest_entries "")
foreach(line IN LISTS digest_lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]+)  ([A-Za-z0-9._-]+)$")
    message(FATAL_ERROR "${QOR_MODEL_DIGESTS}: not \"<sha256>  <file name>\": ${line}")
  endif()
  string(LENGTH "${CMAKE_MATCH_1}" digest_length)
  if(NOT digest_length EQUAL 64)
    message(FATAL_ERROR "${QOR_MODEL_DIGESTS}: a SHA-256 has 64 hexadecimal digits: ${line}")
  endif()
  string(APPEND digest_entries "{\"${CMAKE_MATCH_2}\", \"${CMAKE_MATCH_1}\"},\n")
endforeach()
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/ModelDigests.inc" CONTENT "${digest_entries}")
