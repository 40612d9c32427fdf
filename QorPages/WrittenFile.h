#pragma once

// A file in memory that the page service writes a PDF into, and what it wrote there: nothing of
// it lands on a disk, and the caller takes back only bytes, never parsing them.

#include "services/SharedBytes.h"
#include "services/UniqueFd.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qor {

class WrittenFile {
public:
    // What was written is past the size the caller takes back.
    struct TooLarge : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Throws std::system_error when no memory file can be made.
    WrittenFile();

    // A descriptor of the file to hand to the service; throws std::system_error when none is left.
    UniqueFd forService() const;
    // The bytes written, read back; throws TooLarge past `most` and std::system_error when they
    // can't be read.
    std::string bytes(std::size_t most) const;
    // The same without reading them: the file sealed against change and mapped, so that it can go
    // to the service again as it is.
    SharedBytes sealed(std::size_t most) const;

private:
    std::size_t size(std::size_t most) const;

    UniqueFd file_;
};

} // namespace qor
