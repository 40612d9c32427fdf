// The bounded Flate and LZW filters decode every stream exactly as qpdf's own do: each stream is
// decoded here, and by the qpdf program, whose filters are its own, and the bytes compared. The
// rows are random, so every PNG filter (and numbers that are none) turns up, and each stream ends
// in a row cut short. The LZW streams are written by a small encoder here, so they also round-trip.

#include "QorPages/BoundedDecoding.h"
#include "QorPages/tests/HostilePDFs.h"
#include "QorPages/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <map>
#include <random>

using namespace qor;
using namespace qor::test;

namespace {

std::string randomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string out(count, '\0');
    for (char& c : out) c = char(random() & 0xFF);
    return out;
}

// PDF's LZW, codes written high bit first, with a clear code whenever the table is full.
std::string lzw(const std::string& data, bool earlyChange) {
    std::string out;
    std::uint32_t pending = 0;
    int pendingBits = 0;
    int codes = 0; // since the last clear
    auto width = [&] {
        const int entry = 256 + codes + (earlyChange ? 1 : 0);
        return 9 + (entry >= 511) + (entry >= 1023) + (entry >= 2047);
    };
    auto emit = [&](int code) {
        const int bits = width();
        pending = pending << bits | std::uint32_t(code);
        pendingBits += bits;
        while (pendingBits >= 8) out += char((pending >> (pendingBits -= 8)) & 0xFF);
        ++codes;
    };
    std::map<std::string, int> table;
    auto clear = [&] {
        emit(256);
        codes = 0;
        table.clear();
    };
    clear();
    std::string run;
    for (char c : data) {
        const std::string longer = run + c;
        if (longer.size() == 1 || table.count(longer)) {
            run = longer;
            continue;
        }
        emit(run.size() == 1 ? static_cast<unsigned char>(run[0]) : table.at(run));
        table[longer] = 257 + codes;
        if (codes == 3839) clear();
        run = std::string(1, c);
    }
    if (!run.empty()) emit(run.size() == 1 ? static_cast<unsigned char>(run[0]) : table.at(run));
    emit(257);
    if (pendingBits > 0) out += char((pending << (8 - pendingBits)) & 0xFF);
    return out;
}

struct Case {
    const char* what;
    std::string dictionary;
    std::string data;
    std::string plain; // what the stream holds, where it is known
};

} // namespace

TEST(BoundedDecoding, DecodesAsQpdfsOwnFiltersDo) {
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "BT /F1 " + std::to_string(i % 37) + " Tf (Zeile " + std::to_string(i) + ") Tj ET\n";
    auto rows = [](int rowBytes, bool tagged, std::uint32_t seed) {
        return randomBytes(std::size_t(rowBytes + (tagged ? 1 : 0)) * 9 + 5, seed);
    };
    auto png = [&](int predictor, int columns, int colors, int bits, int rowBytes) {
        return Case{"PNG",
                    "/Filter /FlateDecode /DecodeParms << /Predictor " + std::to_string(predictor) + " /Columns " +
                        std::to_string(columns) + " /Colors " + std::to_string(colors) + " /BitsPerComponent " +
                        std::to_string(bits) + " >>",
                    deflated(rows(rowBytes, true, std::uint32_t(predictor * 1000 + bits))), ""};
    };
    auto tiff = [&](int columns, int colors, int bits, int rowBytes) {
        return Case{"TIFF",
                    "/Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns " + std::to_string(columns) +
                        " /Colors " + std::to_string(colors) + " /BitsPerComponent " + std::to_string(bits) + " >>",
                    deflated(rows(rowBytes, false, std::uint32_t(bits))), ""};
    };
    const std::vector<Case> cases{
        {"Flate alone", "/Filter /FlateDecode", deflated(text), text},
        png(10, 37, 3, 8, 111),
        png(12, 19, 1, 16, 38),
        png(15, 61, 1, 1, 8),
        png(11, 13, 4, 2, 13),
        png(14, 5, 32, 16, 320),
        tiff(37, 3, 8, 111),
        tiff(19, 1, 16, 38),
        tiff(11, 2, 4, 11),
        tiff(61, 1, 1, 8),
        {"LZW", "/Filter /LZWDecode", lzw(text, true), text},
        {"LZW changing its code width one code late", "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>",
         lzw(text, false), text},
        {"LZW with a PNG predictor",
         "/Filter /LZWDecode /DecodeParms << /Predictor 12 /Columns 40 /Colors 1 /BitsPerComponent 8 >>",
         lzw(randomBytes(41 * 50, 7), true), ""},
        {"the abbreviated name of Flate", "/Filter /Fl /DecodeParms << /Predictor 12 /Columns 40 >>",
         deflated(randomBytes(41 * 7 + 3, 8)), ""},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + (" " + c.dictionary));
        const std::string pdf = hostileFile({{6, streamObject(c.dictionary, c.data)}});
        QPDF here;
        BoundedDecoding::open(here, "decoded", pdf);
        const auto buffer = here.getObjectByID(6, 0).getStreamData(qpdf_dl_generalized);
        const std::string ours(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
        writeFile(folder / "stream.pdf", pdf);
        ASSERT_EQ(std::system(("qpdf " + (folder / "stream.pdf").string() +
                               " --show-object=6 --filtered-stream-data > " + (folder / "stream.bin").string())
                                  .c_str()),
                  0);
        const std::string theirs = readFile(folder / "stream.bin");
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs);
        if (!c.plain.empty()) {
            EXPECT_TRUE(ours == c.plain);
        }
    }
}

// A stream whose predictor row is past the limit is one qpdf cannot decode, before any row of it
// is allocated; one just inside is decoded.
TEST(BoundedDecoding, RefusesARowPastTheLimitAndTakesOneInside) {
    for (const auto& [columns, decodes] : std::vector<std::pair<long long, bool>>{
             {4 << 20, true}, {(4 << 20) + 1, false}, {2147483647, false}, {0, false}}) {
        SCOPED_TRACE(columns);
        const std::string pdf = hostileFile({{6, streamObject("/Filter /FlateDecode /DecodeParms << /Predictor 12 "
                                                              "/Columns " +
                                                                  std::to_string(columns) + " >>",
                                                              deflated(std::string(9, '\0')))}});
        QPDF here;
        BoundedDecoding::open(here, "bounded", pdf);
        auto stream = here.getObjectByID(6, 0);
        const auto data = BoundedDecoding::decoded(stream, std::size_t(8) << 20, qpdf_dl_generalized);
        EXPECT_EQ(data.filtered, decodes);
        if (decodes) {
            EXPECT_EQ(data.bytes.size(), std::size_t(columns));
        }
    }
}
