/*
 * Replaces qpdf's Flate and LZW filters with ones that check the predictor's row length before
 * building anything, and reads streams up to a byte limit. For each stream, BoundedFilter takes
 * the parameters first and then builds a chain: decompressor, row predictor if there is one, then
 * qpdf's next pipeline. Data is pushed through the chain by write, and finish passes on the end of
 * it. Kept sits at the far end when decoded() is the caller, and stops the whole chain by throwing
 * once its limit is passed.
 */
#include "QorPages/BoundedDecoding.h"

#include "QorPages/PdfLimits.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFStreamFilter.hh>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qor::BoundedDecoding {

namespace {

// Gathers what comes into rows of a fixed length and hands each on once whole; the last row, when
// cut short, is filled up with zeros. The row's memory is only what PdfLimits allows.
class RowPipeline : public Pipeline {
public:
    RowPipeline(const char* identifier, Pipeline* next, std::size_t rowBytes)
        : Pipeline(identifier, next), row_(rowBytes) {}

    // Input may be cut anywhere. With rows of 4 bytes, writes of 3 and then 6 bytes hand on two
    // rows and leave 1 byte waiting.
    void write(unsigned char const* data, size_t length) override {
        while (length > 0) {
            const std::size_t taken = std::min(length, row_.size() - filled_);
            std::copy(data, data + taken, row_.begin() + std::ptrdiff_t(filled_));
            filled_ += taken;
            data += taken;
            length -= taken;
            if (filled_ == row_.size()) flush();
        }
    }

    // An empty stream yields no row at all, while a partial last row comes out at full length.
    void finish() override {
        if (filled_ > 0) flush();
        getNext()->finish();
    }

protected:
    // Undoes the predictor in `row` and writes the row's data on.
    virtual void decodeRow(std::vector<std::uint8_t>& row) = 0;

private:
    void flush() {
        std::fill(row_.begin() + std::ptrdiff_t(filled_), row_.end(), 0);
        // The row is decoded in place; its old content doesn't matter afterwards, since the next
        // row overwrites it or the fill above clears the rest.
        decodeRow(row_);
        filled_ = 0;
    }

    std::vector<std::uint8_t> row_;
    std::size_t filled_ = 0;
};

// PNG's choice of the neighbour closest to left + up - upLeft. The order of the comparisons
// settles ties: left, then up, then upLeft. For 10, 20 and 15 the estimate is 15, so upLeft wins.
int paeth(int left, int up, int upLeft) {
    const int p = left + up - upLeft;
    const int toLeft = std::abs(p - left), toUp = std::abs(p - up), toUpLeft = std::abs(p - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// PNG predictors (10 to 15): each row starts with its own filter's number.
class PngRows final : public RowPipeline {
public:
    // The extra byte holds the row's filter number. The row above starts as zeros, which is what
    // PNG prescribes for the first row.
    PngRows(Pipeline* next, std::size_t rowBytes, std::size_t pixelBytes)
        : RowPipeline("png rows", next, rowBytes + 1), above_(rowBytes), pixelBytes_(pixelBytes) {}

protected:
    void decodeRow(std::vector<std::uint8_t>& row) override {
        std::uint8_t* out = row.data() + 1;
        const std::size_t n = above_.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Bytes to the left are already decoded, because the loop writes its results back into
            // the same row. The first pixel has no left neighbour and uses 0.
            const int left = i >= pixelBytes_ ? out[i - pixelBytes_] : 0;
            const int up = above_[i];
            const int upLeft = i >= pixelBytes_ ? above_[i - pixelBytes_] : 0;
            int add = 0;
            switch (row[0]) {
            case 1:
                add = left;
                break;
            case 2:
                add = up;
                break;
            case 3:
                add = (left + up) / 2;
                break;
            case 4:
                add = paeth(left, up, upLeft);
                break;
            default: // none, or a filter PNG doesn't have: the row as it is
                break;
            }
            // Sums wrap at 256, as the predictor expects: 200 + 100 gives 44.
            out[i] = std::uint8_t(out[i] + add);
        }
        // The next row needs the decoded bytes, not the filtered ones, and without the filter
        // number.
        std::copy(out, out + n, above_.begin());
        getNext()->write(out, n);
    }

private:
    std::vector<std::uint8_t> above_;
    const std::size_t pixelBytes_;
};

// The TIFF predictor (2): each sample is the difference from the one of the same colour before it
// in its row, in samples of 1 to 16 bits; the bits past a row's last sample come out as zeros.
class TiffRows final : public RowPipeline {
public:
    TiffRows(Pipeline* next, std::size_t rowBytes, int columns, int colors, int bits)
        : RowPipeline("tiff rows", next, rowBytes), out_(rowBytes), columns_(columns), colors_(colors), bits_(bits) {}

protected:
    void decodeRow(std::vector<std::uint8_t>& row) override {
        const auto colors = std::size_t(colors_);
        if (bits_ == 8) {
            // Starts at the second pixel, as the first is stored whole. With 3 colours, byte 3
            // adds byte 0 and byte 6 adds the decoded byte 3.
            for (std::size_t at = colors; at < row.size(); ++at) row[at] = std::uint8_t(row[at] + row[at - colors]);
            return getNext()->write(row.data(), row.size());
        }
        const std::uint32_t mask = (std::uint32_t(1) << bits_) - 1;
        // Bits are only ever or-ed into the output, so what the previous row left must go first.
        std::fill(out_.begin(), out_.end(), 0);
        // One running value for each colour, back at zero for each row, so no row depends on
        // another.
        std::vector<std::uint32_t> before(colors, 0);
        std::size_t at = 0;
        for (int column = 0; column < columns_; ++column) {
            for (auto& previous : before) {
                std::uint32_t sample = 0;
                for (int k = 0; k < bits_; ++k)
                    sample = sample << 1 | ((row[(at + std::size_t(k)) / 8] >> (7 - (at + std::size_t(k)) % 8)) & 1u);
                // Sums wrap at the sample's width: with 4 bits, a previous 3 and a difference of
                // 15 give 2.
                previous = (sample + previous) & mask;
                for (int k = 0; k < bits_; ++k, ++at)
                    out_[at / 8] = std::uint8_t(out_[at / 8] | ((previous >> (bits_ - 1 - k)) & 1u) << (7 - at % 8));
            }
        }
        getNext()->write(out_.data(), out_.size());
    }

private:
    std::vector<std::uint8_t> out_;
    const int columns_;
    const int colors_;
    const int bits_;
};

// LZW with codes of 9 to 12 bits, as PDF writes it; `earlyChange` widens the codes one entry early.
class LzwDecoder final : public Pipeline {
public:
    LzwDecoder(Pipeline* next, bool earlyChange) : Pipeline("lzw decode", next), early_(earlyChange ? 1 : 0) {}

    void write(unsigned char const* data, size_t length) override {
        for (size_t i = 0; i < length; ++i) {
            // The newest bits are at the low end. At most 11 bits wait for a code, so with the new
            // byte 19 are in use and the mask to 24 loses none.
            bits_ = (bits_ << 8 | data[i]) & 0xFFFFFF;
            available_ += 8;
            // One check per byte is enough: codes have at least 9 bits, and fewer than 8 remain
            // once one is taken.
            if (available_ >= codeSize_) {
                available_ -= codeSize_;
                handle(int((bits_ >> available_) & ((1u << codeSize_) - 1)));
            }
        }
    }

    // Bits too few for a code are dropped as padding, and data that stops without an end code is
    // accepted.
    void finish() override { getNext()->finish(); }

private:
    static constexpr int clear = 256;
    static constexpr int end = 257;
    static constexpr int firstEntry = 258;
    static constexpr int tableSize = 4096;

    // Throws for the two control codes and for entries not yet added, so a damaged stream can't
    // index outside the table.
    const std::vector<std::uint8_t>& entry(int code) const {
        const auto index = std::size_t(code - firstEntry);
        if (code < firstEntry || index >= table_.size()) throw std::runtime_error("LZW: bad code received");
        return table_[index];
    }
    std::uint8_t firstByte(int code) const { return code < clear ? std::uint8_t(code) : entry(code).front(); }

    void handle(int code) {
        // Whatever follows the end code is ignored, even if more bytes are piped in.
        if (ended_) return;
        if (code == clear) {
            table_.clear();
            codeSize_ = 9;
            last_ = clear;
            return;
        }
        if (code == end) {
            ended_ = true;
            return;
        }
        // Each code after the first since a clear adds one entry: the previous code's bytes plus
        // the first byte of this one's. This has to happen before the output below, because the
        // code may name the very entry being added.
        if (last_ != clear) {
            const int next = firstEntry + int(table_.size());
            if (code > next) throw std::runtime_error("LZW: bad code received");
            if (next == tableSize) throw std::runtime_error("LZW: table full");
            std::vector<std::uint8_t> added =
                last_ < clear ? std::vector<std::uint8_t>{std::uint8_t(last_)} : entry(last_);
            // When the code is the entry being added, its first byte is the previous code's first
            // byte. After a clear, 65 followed by 258 adds and writes the two bytes 65, 65.
            added.push_back(code == next ? firstByte(last_) : firstByte(code));
            table_.push_back(std::move(added));
            // With early change, adding entry 510 moves on to 10-bit codes; without it, entry 511
            // does. The last step is to 12 bits, and the table ends before 13 would be needed.
            const int widenAt = next + early_;
            if (widenAt == 511 || widenAt == 1023 || widenAt == 2047) ++codeSize_;
        }
        if (code < clear) {
            const auto byte = static_cast<unsigned char>(code);
            getNext()->write(&byte, 1);
        } else {
            const auto& bytes = entry(code);
            getNext()->write(bytes.data(), bytes.size());
        }
        last_ = code;
    }

    const int early_;
    std::uint32_t bits_ = 0;
    int available_ = 0;
    int codeSize_ = 9;
    int last_ = clear;
    bool ended_ = false;
    std::vector<std::vector<std::uint8_t>> table_;
};

// FlateDecode or LZWDecode with their parameters, read as qpdf reads them.
class BoundedFilter final : public QPDFStreamFilter {
public:
    explicit BoundedFilter(bool lzw) : lzw_(lzw) {}

    // Returning false refuses the stream. Absent keys keep the members' defaults, and parameters
    // that aren't a dictionary mean no predictor.
    bool setDecodeParms(QPDFObjectHandle parameters) override {
        if (!parameters.isDictionary()) return true;
        bool usable = true;
        // A value of the wrong type or outside 32 bits is noted instead of being narrowed, and the
        // number in `into` stays as it was.
        auto integer = [&](const char* key, int& into) {
            QPDFObjectHandle value = parameters.getKey(key);
            if (value.isNull()) return;
            if (!value.isInteger() || value.getIntValue() < INT32_MIN || value.getIntValue() > INT32_MAX) {
                usable = false;
                return;
            }
            into = int(value.getIntValue());
        };
        int earlyChange = 1;
        integer("/Predictor", predictor_);
        integer("/Columns", columns_);
        integer("/Colors", colors_);
        integer("/BitsPerComponent", bits_);
        if (lzw_) integer("/EarlyChange", earlyChange);
        early_ = earlyChange == 1;
        if (lzw_ && earlyChange != 0 && earlyChange != 1) return false;
        // Without a predictor no row is held, so the columns, colours and bits aren't checked
        // against any limit.
        if (predictor_ == 1) return usable;
        if (predictor_ != 2 && (predictor_ < 10 || predictor_ > 15)) return false;
        // PDF's bit depths, and no more colours than its colour spaces have.
        const bool pdfBits = bits_ == 1 || bits_ == 2 || bits_ == 4 || bits_ == 8 || bits_ == 16;
        if (!pdfBits || colors_ > 32) return false;
        // The one place the row length is set. A predictor other than 1 is accepted only when this
        // has a value, which getDecodePipeline relies on when it dereferences it.
        rowBytes_ = PdfLimits::predictorRow(columns_, colors_, bits_);
        return usable && rowBytes_.has_value();
    }

    // The chain is built from its end backwards: the predictor goes in front of `next` and the
    // decompressor in front of the predictor, so data is decompressed first.
    Pipeline* getDecodePipeline(Pipeline* next) override {
        if (predictor_ >= 10)
            next =
                keep(std::make_unique<PngRows>(next, std::size_t(*rowBytes_), std::size_t((colors_ * bits_ + 7) / 8)));
        else if (predictor_ == 2)
            next = keep(std::make_unique<TiffRows>(next, std::size_t(*rowBytes_), columns_, colors_, bits_));
        if (lzw_) return keep(std::make_unique<LzwDecoder>(next, early_));
        return keep(std::make_unique<Pl_Flate>("stream inflate", next, Pl_Flate::a_inflate));
    }

private:
    // The chain links its parts by plain pointers, so the filter owns them and must outlive the
    // decoding. Growth of the vector moves only the owners, not the pipelines.
    Pipeline* keep(std::unique_ptr<Pipeline> pipeline) {
        pipelines_.push_back(std::move(pipeline));
        return pipelines_.back().get();
    }

    const bool lzw_;
    int predictor_ = 1;
    int columns_ = 0;
    int colors_ = 1;
    int bits_ = 8;
    bool early_ = true;
    std::optional<std::int64_t> rowBytes_;
    std::vector<std::unique_ptr<Pipeline>> pipelines_;
};

// A type of its own, so that decoded() can tell reaching the limit from a real failure, which it
// lets through.
struct Full : std::exception {};

// Keeps what is piped through it up to its limit, then stops the decoding: qpdf may take the
// exception for a failure of its own, so the result is marked before it is thrown.
class Kept final : public Pipeline {
public:
    Kept(Decoded& out, std::size_t limit) : Pipeline("kept", nullptr), out_(out), limit_(limit) {}

    void write(unsigned char const* data, size_t length) override {
        // Can't wrap below zero, since no more than the room left is ever appended.
        const std::size_t room = limit_ - out_.bytes.size();
        out_.bytes.append(reinterpret_cast<const char*>(data), std::min(length, room));
        // Data that ends exactly at the limit is still whole. With a limit of 100 and 90 bytes
        // held, 10 more pass, while 20 more keep 10 and stop.
        if (length <= room) return;
        out_.whole = false;
        throw Full();
    }
    void finish() override {}

private:
    Decoded& out_;
    const std::size_t limit_;
};

// In place before anything of the program runs, so that no qpdf document opens without them.
const bool installedAtStart = (install(), true);

} // namespace

void install() {
    // Local to the function, so the flag is usable even when another file's static initialisation
    // calls this first.
    static std::once_flag once;
    std::call_once(once, [] {
        QPDF::registerStreamFilter("/FlateDecode", [] { return std::make_shared<BoundedFilter>(false); });
        QPDF::registerStreamFilter("/LZWDecode", [] { return std::make_shared<BoundedFilter>(true); });
    });
}

Decoded decoded(QPDFObjectHandle stream, std::size_t limit, qpdf_stream_decode_level_e level) {
    Decoded out;
    Kept kept(out, limit);
    try {
        // When Full arrives here the assignment never happens, and when qpdf catches it the result
        // may be false.
        out.filtered = stream.pipeStreamData(&kept, 0, level, true);
    } catch (const Full&) {}
    // Stopping at the limit is not a failure to decode, so `filtered` is set for a stream that was
    // cut.
    out.filtered = out.filtered || !out.whole;
    return out;
}

void open(QPDF& pdf, const char* description, std::string_view bytes) {
    install();
    // Comes before the bytes are processed, because reading a damaged file can already give
    // warnings.
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile(description, bytes.data(), bytes.size());
}

} // namespace qor::BoundedDecoding
