// X-Wing encapsulation and decapsulation here and in the outside peer under node, on the same
// machine in the same run; then sealing and opening a 200 MiB scan, set against AES-256-GCM alone
// over the same bytes (the floor) and the scan's own size (for peak memory).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "QorLink/sealing/SealedScan.h"
#include "QorLink/sealing/XWingMLKEM768X25519.h"

namespace {

using Clock = std::chrono::steady_clock;
using XWing = qor::XWingMLKEM768X25519;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Returns the number after "field:" in the process's status, in KiB, or 0 if no line has that
// field. atol skips the blanks before the number and stops at the unit: "VmRSS:   5120 kB" gives
// 5120.
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return 0;
}
// Writing 5 here makes Linux set the peak (VmHWM) back to the present resident size. Without it, a
// peak would still show the largest earlier step. The temporary stream is flushed and closed at
// the end of the statement, so the reset has happened on return.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

template <class Call>
double medianMicrosPerCall(int iterations, Call call) {
    // Each of the five runs yields its mean per call, and the middle one is returned, so a slow
    // first run or an interruption doesn't move the figure: 40, 41, 42, 60 and 90 give 42. The
    // index 2 below belongs to the count of 5.
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < iterations; ++i) call();
        runs.push_back(micros(Clock::now() - start) / iterations);
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

// The peer's own timing of its encapsulation and decapsulation, after its warm-up.
bool nodeFigures(int iterations, double& encap, double& decap) {
    const std::string command =
        "cd '" QOR_SEALING_INTEROP "' && echo '{\"op\":\"bench\",\"iterations\":" + std::to_string(iterations) +
        "}' | node peer.mjs";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    // Both numbers must be read from a line with exactly these keys in this order and no spaces
    // between them. Without node, no such line arrives and the result is false; the caller uses
    // the two figures only on true.
    return read && std::sscanf(line, "{\"encapMicros\":%lf,\"decapMicros\":%lf}", &encap, &decap) == 2;
}

// Encrypting into a new buffer, as sealing does: its allocation and first touch count.
double gcmFloorSeconds(const std::vector<std::uint8_t>& bytes) {
    const std::uint8_t key[32] = {1}, iv[12] = {2};
    const auto start = Clock::now();
    std::vector<std::uint8_t> out(bytes.size() + 16);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, iv);
    int written = 0;
    // The length is passed as an int, which 200 MiB (209,715,200 bytes) fits; a scan of 2 GiB or
    // more would have to be encrypted in several updates.
    EVP_EncryptUpdate(context, out.data(), &written, bytes.data(), static_cast<int>(bytes.size()));
    EVP_EncryptFinal_ex(context, out.data() + written, &written);
    EVP_CIPHER_CTX_free(context);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main() {
    const XWing::PrivateKey key;
    const XWing::PublicKey publicKey = key.publicKey();
    // Made once, outside the timing, so that each timed decapsulation has a genuine input for this
    // key.
    const auto encapsulation = XWing::encapsulate(publicKey);
    const int iterations = 200;
    const double ourEncap = medianMicrosPerCall(iterations, [&] { XWing::encapsulate(publicKey); });
    const double ourDecap =
        medianMicrosPerCall(iterations, [&] { XWing::decapsulate(key, encapsulation.encapsulated); });
    std::printf("X-Wing, microseconds per call (median of 5 runs of %d)\n", iterations);
    double nodeEncap = 0, nodeDecap = 0;
    if (nodeFigures(iterations, nodeEncap, nodeDecap)) {
        std::printf("%-14s %10s %10s %8s\n", "", "ours", "node peer", "ratio");
        // The ratio is the peer's time over ours: 300 us against 100 us prints 3.0x, and a figure
        // below 1 means the peer was faster.
        std::printf("%-14s %10.1f %10.1f %7.1fx\n", "encapsulation", ourEncap, nodeEncap, nodeEncap / ourEncap);
        std::printf("%-14s %10.1f %10.1f %7.1fx\n", "decapsulation", ourDecap, nodeDecap, nodeDecap / ourDecap);
    } else {
        std::printf("encapsulation %.1f, decapsulation %.1f (node peer not available)\n", ourEncap, ourDecap);
    }

    constexpr std::size_t size = std::size_t{200} << 20;
    std::vector<std::uint8_t> scan(size);
    // A fixed seed gives the same scan in each run. The loop writes eight bytes at a time, so the
    // size must stay a multiple of 8.
    std::mt19937_64 random(1);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t value = random();
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&value), 8, scan.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const double floor = gcmFloorSeconds(scan);
    const qor::SealedScan::Header header{"bench", 120, {788000000}};

    // The order matters: reset the peak, note the resident size, do the work, then read the peak.
    // The scan is already resident and so counts in the starting size, not in the difference. From
    // 215,040 KiB to a peak of 419,840 KiB is 200 MiB, or 1.00x the scan.
    resetPeak();
    long before = statusKiB("VmRSS");
    auto start = Clock::now();
    std::vector<std::uint8_t> sealed = qor::SealedScan::seal(scan, header, publicKey.rawRepresentation());
    const double sealSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double sealPeak = double(statusKiB("VmHWM") - before) / 1024;

    // clear() alone keeps the capacity; shrink_to_fit asks for the memory to be given up. This
    // comes before the new starting size is read, so that the old plaintext doesn't count in it.
    scan.clear();
    scan.shrink_to_fit();
    resetPeak();
    before = statusKiB("VmRSS");
    start = Clock::now();
    auto opened = qor::SealedScan::open(sealed, key);
    const double openSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double openPeak = double(statusKiB("VmHWM") - before) / 1024;
    // Only the length is compared, and a mismatch is printed without ending the run.
    if (opened.second.size() != size) std::printf("opened %zu bytes, not %zu\n", opened.second.size(), size);

    const double mib = double(size) / (1 << 20);
    // The 200 in this heading is plain text, so it has to be changed together with the size
    // constant.
    std::printf("\n200 MiB scan      seconds   MiB/s   vs AES-GCM alone   peak above start (MiB)   vs scan size\n");
    std::printf("AES-256-GCM only  %7.3f %7.0f   1.00x\n", floor, mib / floor);
    // Against the floor, 1.50x means half as long again as AES-256-GCM alone, so lower is better
    // here, unlike in the X-Wing table.
    std::printf("seal              %7.3f %7.0f   %.2fx             %7.0f                  %.2fx\n", sealSeconds,
                mib / sealSeconds, sealSeconds / floor, sealPeak, sealPeak / mib);
    std::printf("open              %7.3f %7.0f   %.2fx             %7.0f                  %.2fx\n", openSeconds,
                mib / openSeconds, openSeconds / floor, openPeak, openPeak / mib);
    return 0;
}
