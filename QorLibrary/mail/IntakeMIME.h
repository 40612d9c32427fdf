#pragma once

// Reading an Internet message with its MIME parts into an IntakeEmail. The message is held once, as
// bytes in which every byte is one character (ISO 8859-1); entities and bodies are views into
// those bytes, never copies. Nothing here reports an error: malformed input gives what could be
// read, and fixed limits bound what one record holds.

#include "mail/IntakeEmail.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::IntakeMIME {

using Fields = std::map<std::string, std::string>;
using Parameters = std::map<std::string, std::string>;

struct Entity {
    Fields fields;
    std::string_view body;
};

inline constexpr int maxDepth = 15;
inline constexpr std::size_t maxBodyTextBytes = 2'097'152;
inline constexpr std::size_t minPictureBytes = 51'200;
inline constexpr std::size_t maxInlinePictureBytes = 5'242'880;
inline constexpr std::size_t maxInlinePictures = 20;
// Mail with more documents than this is no one's post: each would be staged and read as a
// document of its own, so the later parts are left unread.
inline constexpr std::size_t maxAttachments = 1000;
// Header fields of one entity: mail has tens; a block of a million distinct names would hold
// each, so names past this are left unread.
inline constexpr std::size_t maxFields = 1000;
// One header field, unfolded, name and all: a long list of recipients takes some hundred kilobytes;
// a field past this (a 50 MB subject took 150 MB to read, and would have gone on into the intake
// log and the page printed for the mail) is left unread, and no more of it is held.
inline constexpr std::size_t maxFieldBytes = 1'048'576;
// Parameters of one header value: mail has a few, a long name cut into sections a few tens. Each
// piece read costs some hundred bytes and a sort, so 50 MB of "; a=b" took 1.3 GB and ten seconds:
// pieces past this are left unread.
inline constexpr std::size_t maxParameters = 1000;
inline constexpr std::string_view defaultContentType = "text/plain";
inline constexpr std::string_view defaultFileName = "attachment.pdf";

bool isPDFType(std::string_view type);
bool isImageType(std::string_view type);

// Header side.
Entity splitEntity(std::string_view entity);
std::string repairHeaderText(std::string_view text);
std::pair<std::string, Parameters> valueAndParameters(std::string_view value);
std::vector<std::string_view> splitParameters(std::string_view text);
std::string unquote(std::string_view text);
Parameters combineParameters(const std::vector<std::pair<std::string, std::string>>& pairs);
std::string decodeWords(std::string_view text);
std::string decodeQ(std::string_view text);
std::string decodeQuotedPrintable(std::string_view bytes);
// Text in the named charset (an IANA name, any case) as UTF-8; none when the bytes aren't valid in
// it. A name the table lacks reads as strict UTF-8.
std::optional<std::string> decodeText(std::string_view bytes, std::string_view charset);
std::optional<IntakeEmail::Date> parseDate(std::string_view text);
// UTF-8 text whose characters stand for bytes, back to those bytes (each scalar's low 8 bits).
std::string latin1Bytes(std::string_view text);
bool hasNonASCII(std::string_view text);

// Structure.
IntakeEmail parse(std::string_view message);
std::string normalizeLineEnds(std::string_view bytes);
void walk(const Entity& entity, int depth, IntakeEmail& email);
std::vector<std::string_view> splitMultipart(std::string_view body, std::string_view boundary);
std::string decodeBody(std::string_view body, std::string_view encoding);
void storeText(std::string_view bytes, std::string_view type, const Parameters& parameters, IntakeEmail& email);
void storePicture(std::string_view contentID, std::string_view type, std::string_view data, IntakeEmail& email);

} // namespace qor::IntakeMIME
