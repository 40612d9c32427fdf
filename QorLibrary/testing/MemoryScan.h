#pragma once

#include <fcntl.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qor::test {

using Bytes = std::vector<std::uint8_t>;

// Where bytes lie in this process's memory: every readable mapping, read through /proc/self/mem
// so that memory the allocator has freed, or a sanitizer has poisoned, is read as it is. A needle
// is given complemented and memory is complemented as it is read, so the scan's own copy of a
// needle never matches. Mappings above 64 GiB are address-space reservations (a sanitizer's
// shadow) and are passed over.
class MemoryScan {
public:
    explicit MemoryScan(std::map<std::string, Bytes> complements) : needles(std::move(complements)) {}
    ~MemoryScan() { explicit_bzero(buffer.data(), buffer.size()); }

    // For each needle, the mappings that hold it, one entry per place.
    std::map<std::string, std::vector<std::string>> places() {
        std::map<std::string, std::vector<std::string>> found;
        // A process that keeps others out of its memory keeps its own /proc files from itself too,
        // unless it runs as root.
        const int dumpable = ::prctl(PR_GET_DUMPABLE);
        ::prctl(PR_SET_DUMPABLE, 1);
        const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        ::prctl(PR_SET_DUMPABLE, dumpable);
        if (memory < 0) return found;
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);) {
            std::istringstream fields(line);
            std::string range, permissions, offset, device, inode, name;
            fields >> range >> permissions >> offset >> device >> inode;
            std::getline(fields >> std::ws, name);
            const std::uint64_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
            const std::uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
            if (permissions[0] != 'r' || end - start > (std::uint64_t{64} << 30)) continue;
            scan(memory, start, end, name.empty() ? "anonymous" : name, found);
        }
        ::close(memory);
        // Memory read complemented holds the plain form of the needles' own copies.
        explicit_bzero(buffer.data(), buffer.size());
        return found;
    }

private:
    void scan(int memory, std::uint64_t start, std::uint64_t end, const std::string& name,
              std::map<std::string, std::vector<std::string>>& found) {
        constexpr std::size_t overlap = 64;
        const auto mine = reinterpret_cast<std::uint64_t>(buffer.data());
        for (std::uint64_t at = start; at < end; at += buffer.size() - overlap) {
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
            const ssize_t got = ::pread(memory, buffer.data(), wanted, static_cast<off_t>(at));
            if (got <= 0) continue;
            complement(std::size_t(got));
            for (const auto& [label, needle] : needles) {
                const auto* first = buffer.data();
                const auto* last = buffer.data() + got;
                // memmem, not std::search: a sanitizer build at -O0 reads gigabytes here.
                const auto next = [&](const std::uint8_t* from) {
                    const void* hit = ::memmem(from, std::size_t(last - from), needle.data(), needle.size());
                    return hit ? static_cast<const std::uint8_t*>(hit) : last;
                };
                for (auto hit = next(first); hit != last; hit = next(hit + 1)) {
                    const std::uint64_t address = at + std::uint64_t(hit - first);
                    if (address >= mine && address < mine + buffer.size()) continue;
                    // A needle wholly inside the overlap is found again in the next chunk.
                    if (at + std::uint64_t(got) < end && std::size_t(hit - first) >= std::size_t(got) - overlap)
                        continue;
                    std::ostringstream place;
                    place << name << " at 0x" << std::hex << address;
                    found[label].push_back(place.str());
                }
            }
            if (std::uint64_t(got) < wanted) break;
        }
    }

    // Word by word: byte loops are slow where the scan is built without optimisation.
    void complement(std::size_t size) {
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, buffer.data() + i, 8);
            word = ~word;
            std::memcpy(buffer.data() + i, &word, 8);
        }
        for (; i < size; ++i) buffer[i] = std::uint8_t(~buffer[i]);
    }

    std::map<std::string, Bytes> needles;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(std::size_t{1} << 20);
};

inline Bytes complemented(const std::uint8_t* bytes, std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = std::uint8_t(~bytes[i]);
    return out;
}

inline Bytes complemented(const std::string& text) {
    return complemented(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

} // namespace qor::test
