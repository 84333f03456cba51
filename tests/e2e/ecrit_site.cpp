// Writes a small site (tablelien.DB and tablenoeuds.DB) into the directory
// given, for the end-to-end run when the bundled example tables are absent.
#include <cstdio>
#include <exception>

#include "tests/support/TablesDeSite.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: ecrit_site DIRECTORY\n", stderr);
        return 2;
    }
    try {
        sm::test::EcritSiteExemple(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ecrit_site: %s\n", e.what());
        return 1;
    }
    return 0;
}
