// Seed tables for the Paradox fuzzer, written by our own writer: every field
// type it writes, NULLs, three code pages, an empty table and a chain of blocks.
#include <cstdio>
#include <string>
#include <vector>

#include "tables/EcritureParadox.h"
#include "tables/SchemaSite.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string rep = argv[1];
    using sm::Enregistrement;
    const std::vector<sm::DefChamp> lien = sm::schema::ChampsLiens();
    const std::vector<sm::DefChamp> noeud = sm::schema::ChampsNoeuds(60);
    sm::EcritTableParadox(rep + "/" + sm::schema::kTableLiens, lien,
                          {{16, 17, 2.5}, {17, 16, 2.5}, {16, 18, -1.0}, {std::monostate{}, 3, std::monostate{}}});
    sm::EcritTableParadox(rep + "/" + sm::schema::kTableNoeuds, noeud,
                          {{1, std::string("http://exemple.fr/")}, {16, std::string("http://exemple.fr/été")},
                           {100, std::monostate{}}},
                          850);
    sm::EcritTableParadox(rep + "/types437.DB", {{"S", 'S'}, {"I", 'I'}, {"N", 'N'}, {"A", 'A', 5}},
                          {{-32767, 2147483647, 1e-300, std::string("Ça")}, {0, 0, 0.0, std::string("")}}, 437);
    sm::EcritTableParadox(rep + "/vide.DB", noeud, {});
    std::vector<Enregistrement> lignes;
    for (int i = 0; i < 300; ++i) lignes.push_back({i, std::to_string(i)});
    sm::EcritTableParadox(rep + "/blocs.DB", {{"Index_URL", 'I'}, {"URL", 'A', 8}}, lignes);
    return 0;
}
