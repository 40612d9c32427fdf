#pragma once

// A shared library opened on first use rather than linked into the program, so that the program
// maps it, and the libraries it brings, only once something calls it. It stays open for the life
// of the process, as a linked one would.

#include <string>

namespace qor {

class OpenedLibrary {
public:
    explicit OpenedLibrary(const char* soname);

    // Sets into to the function of that name; a name not found is kept as the failure.
    template <class Function>
    void resolve(const char* name, Function& into) {
        into = reinterpret_cast<Function>(symbol(name));
    }

    // Why the library or one of its names could not be had; empty when all were found.
    const std::string& failure() const { return failure_; }

    // The table of functions fill resolves from the library, and the failure, if any.
    template <class Table>
    struct Opened {
        Table functions{};
        std::string failure;
    };
    template <class Table, class Fill>
    static Opened<Table> open(const char* soname, Fill fill) {
        OpenedLibrary library(soname);
        Opened<Table> opened;
        fill(library, opened.functions);
        opened.failure = library.failure();
        return opened;
    }

private:
    void* symbol(const char* name);

    const char* soname;
    void* handle;
    std::string failure_;
};

} // namespace qor
