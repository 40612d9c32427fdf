#pragma once

// A PDF's document information as its objects hold it: values read from a dictionary, PDF text
// strings and dates decoded for the XMP, and coded for the objects the archive copy adds.

#include "QorPages/XmpPacket.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qor::PDFAWriter {

// The document information the application gives, under the keys it names it by.
using InfoMap = std::map<std::string, std::string>;

// A text without the blanks and line ends at either end.
std::string trimmed(std::string_view text);

// The given title, author, subject and keywords, with the input's own creator, producer and dates.
InfoFields infoFields(std::string_view existingInfo, const InfoMap& info);
// The value of a key of a dictionary's text, as a token; nothing when the key is absent.
std::optional<std::string> dictionaryValue(std::string_view key, std::string_view dictionary);
std::string decodedPDFString(const std::optional<std::string>& token);
std::string xmpDate(std::string_view pdfDate);
std::string pdfDate(std::chrono::system_clock::time_point moment);
std::string pdfTextString(std::string_view text);

} // namespace qor::PDFAWriter
