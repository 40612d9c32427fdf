// A process that stages one restore of a backup beside a library folder, for the tests that stop
// or kill a restore part of the way through its unpacking:
//   qor_restore_child <library folder> <archive> <password or recovery key>
// Exits 0 once the restore is staged, 1 with the failure on standard error.

#include "opening/VaultSession.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <library folder> <archive> <secret>\n", argv[0]);
        return 2;
    }
    try {
        qor::VaultSession::stageRestore(argv[1], argv[2], argv[3]);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
