/*
 * Walks a model file's GGUF header from front to back, keeping the counts and sizes it declares
 * within fixed limits and storing none of its values. check() starts a Walk, which takes its
 * numbers through a Reader and jumps over names and values. A header over a limit ends in
 * refuse(), which throws; one the walk can't follow ends it quietly. The order of the steps is the
 * format's own: each position follows from the lengths read before it.
 */
#include "QorInference/ModelHeader.h"

#include "QorInference/FileSystemError.h"
#include "QorInference/ModelCatalog.h"
#include "QorInference/ModelFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qor::ModelHeader {

namespace {

// The header ends before the walk does: what it still declares is the engine's to judge.
struct CutShort {};

// Little-endian reads from the file's start, a piece at a time; a skip past the piece reads nothing.
class Reader {
public:
    explicit Reader(int file) : file_(file), piece_(1024 * 1024) {}

    std::uint64_t offset() const { return offset_; }

    std::uint64_t number(std::size_t bytes) {
        std::uint64_t value = 0;
        // The first byte is the lowest: 00 01 reads as 256. Eight bytes are the most a value
        // holds.
        for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t{byte()} << (8 * i);
        return value;
    }

    // Moves the offset without a test of its own; Walk::skip bounds the step first, so the sum
    // can't wrap.
    void skip(std::uint64_t bytes) { offset_ += bytes; }

private:
    std::uint8_t byte() {
        if (offset_ < start_ || offset_ >= start_ + filled_) fill();
        return piece_[offset_++ - start_];
    }

    // Reads the piece that begins at the current offset. pread leaves the descriptor's own
    // position alone, and a short read will do, since filled_ records how much came.
    void fill() {
        start_ = offset_;
        filled_ = 0;
        for (;;) {
            const ssize_t count = ::pread(file_, piece_.data(), piece_.size(), static_cast<off_t>(offset_));
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) throw FileSystemError(errno, "Couldn't read a model file");
            if (count == 0) throw CutShort{};
            filled_ = static_cast<std::uint64_t>(count);
            return;
        }
    }

    int file_;
    std::vector<std::uint8_t> piece_;
    std::uint64_t offset_ = 0;
    std::uint64_t start_ = 0;
    std::uint64_t filled_ = 0;
};

enum : std::uint32_t { stringType = 8, arrayType = 9 };

// The bytes of a value of the type; 0 for the string, the array and a type the format doesn't have.
std::uint64_t scalarSize(std::uint32_t type) {
    switch (type) {
    case 0: // uint8
    case 1: // int8
    case 7: // bool
        return 1;
    case 2: // uint16
    case 3: // int16
        return 2;
    case 4: // uint32
    case 5: // int32
    case 6: // float32
        return 4;
    case 10: // uint64
    case 11: // int64
    case 12: // float64
        return 8;
    default:
        return 0;
    }
}

[[noreturn]] void refuse(const std::string& name, const std::string& declared) {
    throw ModelStoreError(ModelCatalog::fileInWords(name, true) + " can't be used: its header " + declared +
                          ". Put the model's own file in its place.");
}

class Walk {
public:
    Walk(int file, const std::string& name) : reader_(file), name_(name) {}

    void run() {
        if (reader_.number(4) != 0x46554747) return; // "GGUF"
        // Version 1 counted in 32 bits; the engine takes only the two later ones.
        const std::uint64_t version = reader_.number(4);
        if (version != 2 && version != 3) return;
        const auto tensors = static_cast<std::int64_t>(reader_.number(8));
        const auto entries = static_cast<std::int64_t>(reader_.number(8));
        // A count of 2^63 or more turns negative in the cast and ends the walk here, before the
        // limits are compared.
        if (tensors < 0 || entries < 0) return;
        if (tensors > mostTensors)
            refuse(name_, "declares " + std::to_string(tensors) + " tensors, and a model's file has at most " +
                              std::to_string(mostTensors));
        if (entries > mostEntries)
            refuse(name_, "declares " + std::to_string(entries) + " entries, and a model's file has at most " +
                              std::to_string(mostEntries));
        for (std::int64_t i = 0; i < entries; ++i) {
            skipText();
            const auto type = static_cast<std::uint32_t>(reader_.number(4));
            if (type == arrayType) {
                const auto of = static_cast<std::uint32_t>(reader_.number(4));
                const std::uint64_t count = reader_.number(8);
                // listed_ never passes mostListed, so the subtraction can't wrap. The bound also
                // keeps count * size small: at most 4,194,304 values of 8 bytes, 32 MiB.
                if (count > mostListed - listed_)
                    refuse(name_, "lists more than " + std::to_string(mostListed) +
                                      " values, and a model's file lists far fewer");
                listed_ += count;
                if (of == stringType) {
                    // Each text has to be visited, since its length stands right before it; even
                    // an empty one takes 8 bytes.
                    for (std::uint64_t j = 0; j < count; ++j) skipText();
                } else if (const std::uint64_t size = scalarSize(of)) {
                    skip(count * size);
                } else {
                    // An array of arrays or an unknown type has no size here, so the start of the
                    // next entry can't be found.
                    return;
                }
            } else if (type == stringType) {
                skipText();
            } else if (const std::uint64_t size = scalarSize(type)) {
                skip(size);
            } else {
                return;
            }
        }
        for (std::int64_t i = 0; i < tensors; ++i) {
            skipText();
            const std::uint64_t dimensions = reader_.number(4);
            if (dimensions > 4) return;
            // After the name and the dimension count come 8 bytes per dimension, 4 for the type
            // and 8 for the data's offset: 28 for a tensor of two dimensions.
            skip(8 * dimensions + 4 + 8);
        }
    }

private:
    // The first test guards the subtraction in the second, as number() moves the offset without
    // coming through here. At offset 67,108,860, 4 bytes are left below the limit, so a skip of 8
    // is refused.
    void skip(std::uint64_t bytes) {
        if (reader_.offset() > mostBytes || bytes > mostBytes - reader_.offset())
            refuse(name_, "runs past " + std::to_string(mostBytes / (1024 * 1024)) +
                              " MiB, and a model's header takes far less");
        reader_.skip(bytes);
    }

    void skipText() { skip(reader_.number(8)); }

    Reader reader_;
    // Held by reference: the name must outlive the walk, as it does in check().
    const std::string& name_;
    std::uint64_t listed_ = 0;
};

} // namespace

void check(int file, const std::string& name) {
    struct stat status {};
    // A pipe or device is passed over before any read, as pread needs a file it can seek in.
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) return;
    try {
        // CutShort alone is caught; a refusal or a read error goes on to the caller.
        Walk(file, name).run();
    } catch (const CutShort&) {}
}

} // namespace qor::ModelHeader
