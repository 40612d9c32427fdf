#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "services/GenerationMessages.h"
#include "services/MessageCoding.h"
#include "services/PageMessages.h"

namespace qor {

// A message as it crosses a connection: the record's blob and, beside it, the raw bytes of the
// record's large byte field (a rendered page, an image for a model), which the blob then leaves
// out. Base64 inside the blob costs ten times a copy of the bytes each way.
struct Message {
    Message() = default;
    Message(Blob blob, std::optional<std::string> bytes = std::nullopt) // NOLINT: a lone blob converts
        : blob(std::move(blob)), bytes(std::move(bytes)) {}

    Blob blob;
    std::optional<std::string> bytes;
};

// The one large byte field of a record that crosses beside the record's blob:
// BesideBytes<T>::field(record) is that member, bytes or optional bytes.
template <class T>
struct BesideBytes;

template <>
struct BesideBytes<PageReply> {
    static std::optional<Bytes>& field(PageReply& reply) { return reply.png; }
};

template <>
struct BesideBytes<GenerateRequest> {
    static std::optional<Bytes>& field(GenerateRequest& request) { return request.image; }
};

template <>
struct BesideBytes<ClassifyRequest> {
    static Bytes& field(ClassifyRequest& request) { return request.image; }
};

template <class T>
concept WithBesideBytes = requires(T& value) {
    BesideBytes<T>::field(value);
};

namespace MessageCoding {
namespace detail {

inline bool present(const Bytes&) { return true; }
inline bool present(const std::optional<Bytes>& bytes) { return bytes.has_value(); }
inline const Bytes& held(const Bytes& bytes) { return bytes; }
inline const Bytes& held(const std::optional<Bytes>& bytes) { return *bytes; }
inline void empty(Bytes& bytes) { Bytes().swap(bytes); }
inline void empty(std::optional<Bytes>& bytes) { bytes.reset(); }

} // namespace detail

// The record's message: its large byte field beside the blob, which holds the rest (a required
// byte field as the empty text). Never fails, like encode.
template <class T>
Message encodeMessage(T value) noexcept {
    Message message;
    if constexpr (WithBesideBytes<T>) {
        auto& field = BesideBytes<T>::field(value);
        if (detail::present(field)) {
            try {
                const Bytes& bytes = detail::held(field);
                message.bytes.emplace(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            } catch (const std::exception& error) {
                return {fallbackBlob(error.what())};
            }
            detail::empty(field);
        }
    }
    message.blob = encode(value);
    return message;
}

// The record of a message: its blob decoded and the bytes beside it, when there are, put in their
// field. Throws DecodingError like decode, also for bytes beside a record that has no place for them.
template <class T>
T decodeMessage(Message message) {
    T value = decode<T>(message.blob);
    if (!message.bytes) return value;
    if constexpr (WithBesideBytes<T>) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.bytes->data());
        BesideBytes<T>::field(value) = Bytes(bytes, bytes + message.bytes->size());
        return value;
    } else {
        throw DecodingError("the message carries bytes that its record has no field for");
    }
}

} // namespace MessageCoding
} // namespace qor
