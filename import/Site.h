#pragma once
// The two CSV files of a site, checked and turned into the records of the
// link table and the node table.
//
// Links: header Index_URL,Index_URL_liee,Force_lien. Nodes: header
// Index_URL,URL. An empty cell is NULL. Empty lines are skipped.
//
// Only what the tables cannot hold is refused, each time with the file name
// and the line: a row with the wrong number of cells; an index that is not a
// whole number in decimal, or lies outside -2147483647..2147483647 (a Long
// Integer field keeps -2147483648 for NULL); a strength that is not a decimal
// number, or whose magnitude a double cannot hold, or that is infinite or NaN
// (the table writer stores finite numbers only); a URL that is not valid UTF-8,
// has a character outside code page 1252 or a NUL byte (an Alpha field ends
// at the first NUL), or is longer than 255 bytes once converted. Spaces and
// tabs around a number are ignored; a URL is kept exactly.
//
// Values the tables hold but the program's load will refuse (a page index
// outside 0..100, more than 1000 links) are accepted with a warning here; the
// importer then refuses them with the load's cause before writing anything.
//
// Both files are streamed: one record is held at a time, a record has at most
// the header's number of cells kept (the others are counted for the message)
// and a cell at most kOctetsCellule bytes. Of the link rows only the first
// 1001 are kept, enough to show that the load stops, while every row is still
// checked and counted; node rows are all kept, each is written.
#include <cstddef>
#include <istream>
#include <stdexcept>
#include <string>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tables/EcritureParadox.h"
#include "base/Erreurs.h"

namespace sm::import {

// A refused input; the message starts with "FILE:LINE: ".
class ErreurImport : public Erreur {
public:
    using Erreur::Erreur;
};

struct TableSite {
    std::vector<DefChamp> Champs;
    std::vector<Enregistrement> Enregistrements;  // text in UTF-8, as the writer takes it
    std::vector<std::string> Avertissements;      // "FILE:LINE: ..." or "FILE: ...", at most kAvertissementsMax
    std::size_t Lignes = 0;                       // records read, kept or not (empty lines aside)
    // The first page index outside 0..100 and where it stands ("FILE:LINE").
    std::optional<std::int32_t> IndexHorsBornes;
    std::string OuIndexHorsBornes;
};

// A longer cell is refused: no URL or number of a site is that long, and the
// bound keeps a hostile line from taking the memory.
constexpr std::size_t kOctetsCellule = 1 << 20;
constexpr std::size_t kAvertissementsMax = 20;
constexpr std::size_t kLiensGardes = 1001;

TableSite LiensDepuisFlux(std::istream& entree, const std::string& nomFichier);
TableSite NoeudsDepuisFlux(std::istream& entree, const std::string& nomFichier);
TableSite LiensDepuisCsv(std::string_view texte, const std::string& nomFichier);
TableSite NoeudsDepuisCsv(std::string_view texte, const std::string& nomFichier);

}  // namespace sm::import
