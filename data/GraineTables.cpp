#include "data/GraineTables.h"

#include <filesystem>
#include <fstream>

#include "tables/SchemaSite.h"

namespace sm {

std::uint64_t GraineDesTables(const std::string& dossier) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char* table : {schema::kTableLiens, schema::kTableNoeuds}) {
        std::ifstream f(std::filesystem::path(dossier) / table, std::ios::binary);
        char tampon[1 << 16];
        while (f) {
            f.read(tampon, sizeof tampon);
            for (std::streamsize k = 0; k < f.gcount(); ++k) {
                h ^= std::uint8_t(tampon[k]);
                h *= 0x100000001b3ull;
            }
        }
    }
    return h;
}

}  // namespace sm
