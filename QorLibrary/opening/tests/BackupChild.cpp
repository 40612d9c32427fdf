// A process that opens a library with the keys it is given and writes one backup of it, for the
// tests that kill a backup part of the way through its archive:
//   qor_backup_child <library folder> <destination> <database key hex> <files key hex>
// Exits 0 once the backup is written, 1 with the failure on standard error.

#include "opening/Library.h"
#include "opening/LibraryArchive.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <library folder> <destination> <database key> <files key>\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<std::uint8_t> files = bytesOf(argv[4]);
        qor::LibraryKeys keys{bytesOf(argv[3]), {}};
        if (files.size() != keys.files.size()) throw std::runtime_error("the files key has the wrong length");
        std::copy(files.begin(), files.end(), keys.files.begin());
        const qor::Library library = qor::Library::open(argv[1], keys);
        qor::LibraryArchive::write(*library.store, argv[1], argv[2]);
        library.store->close();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
