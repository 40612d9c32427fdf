/*
 * Packs a scan and a small JSON header into one message encrypted to a recipient's public key, and
 * unpacks it again. The sealed bytes are a 4-byte length, the encapsulated key of that length, and
 * the ciphertext; inside the ciphertext lie another 4-byte length, the header and the scan.
 * Opening decrypts first and only then reads the inner length, so the header and its size are
 * authenticated along with the scan. Lengths that do not fit raise a LinkError, a header with the
 * wrong content a DecodingError.
 */
#include "QorLink/sealing/SealedScan.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "QorLink/link/LinkError.h"
#include "QorLink/sealing/HPKE.h"
#include "services/JsonCoding.h"

namespace qor {
namespace {

using Bytes = SealedScan::Bytes;
using ByteSpan = SealedScan::ByteSpan;

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr double referenceDate = 978307200;

ByteSpan infoBytes() {
    return {reinterpret_cast<const std::uint8_t*>(SealedScan::info.data()), SealedScan::info.size()};
}

void appendU32(Bytes& out, std::uint32_t value) {
    // Most significant byte first: 1120 becomes 00 00 04 60.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The reverse of appendU32. It needs at least four bytes, which open checks before each call.
std::uint32_t readU32(ByteSpan bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

[[noreturn]] void malformed() { throw LinkError(LinkError::Kind::malformed); }

[[noreturn]] void undecodable(const std::string& problem) { throw DecodingError("SealedScan.Header: " + problem); }

} // namespace

ScanTime ScanTime::from(std::chrono::system_clock::time_point moment) {
    const std::chrono::duration<double> sinceUnix = moment.time_since_epoch();
    // A moment one minute into 2001 is 978307260 in Unix seconds and gives 60; earlier moments
    // give negative values.
    return {sinceUnix.count() - referenceDate};
}

std::chrono::system_clock::time_point ScanTime::timePoint() const {
    using TimePoint = std::chrono::system_clock::time_point;
    // A phone may send any number; one beyond the clock's range (about 292 years either side of 1970)
    // stands for the range's end rather than overflowing.
    const double limit = std::chrono::duration<double>(TimePoint::max().time_since_epoch()).count();
    const double sinceUnix = secondsSince2001 + referenceDate;
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // here instead of reaching the conversion below.
    if (!(sinceUnix < limit)) return TimePoint::max();
    if (!(sinceUnix > -limit)) return TimePoint::min();
    return TimePoint(std::chrono::round<std::chrono::system_clock::duration>(std::chrono::duration<double>(sinceUnix)));
}

std::string SealedScan::encodeHeader(const Header& header) {
    // The JSON library writes NaN and infinity as null, which decodeHeader would refuse, so the
    // sender fails here instead.
    if (!std::isfinite(header.scannedAt.secondsSince2001))
        throw std::invalid_argument("The scan's time is not a number that can be written.");
    nlohmann::json object = nlohmann::json::object();
    if (header.note) object["note"] = *header.note;
    object["pages"] = header.pages;
    object["scannedAt"] = header.scannedAt.secondsSince2001;
    // Notes are the person's text: bytes that are not UTF-8 are replaced rather than refused.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

SealedScan::Header SealedScan::decodeHeader(std::string_view json) {
    // The header may be as long as the scan it comes with; it holds three values.
    if (const auto problem = jsonShapeProblem(json, 32, 1024)) undecodable("the header " + *problem);
    const nlohmann::json object = nlohmann::json::parse(json, nullptr, false);
    if (object.is_discarded()) undecodable("the header is not JSON");
    if (!object.is_object()) undecodable("expected an object");
    Header header;
    // A missing note and a null one both leave the field empty.
    if (const auto note = object.find("note"); note != object.end() && !note->is_null()) {
        if (!note->is_string()) undecodable("\"note\" is not a string");
        header.note = note->get<std::string>();
    }
    const auto pages = object.find("pages");
    if (pages == object.end() || !pages->is_number_integer()) undecodable("\"pages\" is not an integer");
    // Above INT64_MAX the conversion would wrap to a negative count: 9223372036854775808 would
    // turn into the lowest 64-bit value.
    if (pages->is_number_unsigned() && pages->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        undecodable("\"pages\" is out of range");
    header.pages = pages->get<std::int64_t>();
    const auto scannedAt = object.find("scannedAt");
    // Whole numbers are accepted too and converted to double.
    if (scannedAt == object.end() || !scannedAt->is_number() || !std::isfinite(scannedAt->get<double>()))
        undecodable("\"scannedAt\" is not a number");
    header.scannedAt.secondsSince2001 = scannedAt->get<double>();
    return header;
}

SealedScan::Bytes SealedScan::seal(ByteSpan scan, const Header& header, ByteSpan recipientKey) {
    const XWingMLKEM768X25519::PublicKey key(recipientKey);
    HPKE::Sender sender(key, infoBytes());
    const std::string json = encodeHeader(header);
    Bytes prefix;
    appendU32(prefix, static_cast<std::uint32_t>(json.size()));
    // The parts are only views, so prefix, json and scan must stay alive until the seal call.
    // Their order is the layout open expects.
    const ByteSpan parts[] = {prefix, {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}, scan};

    const Bytes& encapsulated = sender.encapsulatedKey();
    Bytes sealed;
    // This is the final size, the last 16 bytes being the GCM tag, so appending need not move the
    // buffer. A 1120-byte key, a 40-byte header and a 1000-byte scan make 4 + 1120 + 4 + 40 + 1000
    // + 16 = 2184.
    sealed.reserve(4 + encapsulated.size() + 4 + json.size() + scan.size() + 16);
    appendU32(sealed, static_cast<std::uint32_t>(encapsulated.size()));
    sealed.insert(sealed.end(), encapsulated.begin(), encapsulated.end());
    sender.seal(parts, {}, sealed);
    return sealed;
}

std::pair<SealedScan::Header, SealedScan::Bytes> SealedScan::open(ByteSpan sealed,
                                                                  const XWingMLKEM768X25519::PrivateKey& key) {
    // Four bytes of length and at least one more must be there before readU32 may read.
    if (sealed.size() < 5) malformed();
    const std::uint64_t encapsulatedSize = readU32(sealed);
    // The 64-bit sum cannot wrap, even for a length of 0xFFFFFFFF. Equality is refused because it
    // would leave no ciphertext.
    if (4 + encapsulatedSize >= sealed.size()) malformed();
    HPKE::Recipient recipient(key, infoBytes(), sealed.subspan(4, encapsulatedSize));
    // Throws if authentication fails, so nothing below runs on altered data.
    Bytes payload = recipient.open(sealed.subspan(4 + encapsulatedSize));

    if (payload.size() < 5) malformed();
    const std::uint64_t headerSize = readU32(payload);
    // Equality is allowed here, unlike above: a 40-byte header in a 44-byte payload simply means
    // an empty scan.
    if (4 + headerSize > payload.size()) malformed();
    // Decoding must come before the erase, because the view points into payload; the header it
    // returns owns its text.
    Header header = decodeHeader(
        std::string_view(reinterpret_cast<const char*>(payload.data()) + 4, static_cast<std::size_t>(headerSize)));
    // The scan moves to the front of the payload's own buffer: a large scan is not held twice.
    payload.erase(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(4 + headerSize));
    return {std::move(header), std::move(payload)};
}

} // namespace qor
