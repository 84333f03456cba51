#pragma once
// An atlas: many maps of one site, each its own pair of tables under
// DIR/maps/NAME/, described by DIR/atlas.json. The renderer runs the stages
// on every map and keeps of each only what the report and the exports need.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/EtatDeclare.h"
#include "pipeline/Pipeline.h"
#include "report/Carte.h"
#include "base/Erreurs.h"

namespace sm::report {

// An atlas.json the program cannot use; the message says why.
class ErreurAtlas : public Erreur {
public:
    using Erreur::Erreur;
};

struct CarteAtlas {
    std::string nom;        // NAME, checked: [a-z0-9-], 1 to 64 bytes, unique
    std::string probleme;   // why the map cannot be drawn ("" when it can)
    nlohmann::json decrit;  // its entry in "maps"
};

struct Atlas {
    nlohmann::json brut;  // the file as read
    std::vector<CarteAtlas> cartes;
};

// DIR/atlas.json, or nothing when DIR holds none. Throws ErreurAtlas when the
// file cannot be read or is not an atlas. A map whose name the program would
// not write is kept with its problem, so that the maps keep their indices.
std::optional<Atlas> LitAtlas(const std::filesystem::path& repertoire);

// The folder of a map's tables: DIR/maps/NAME, made from the checked name
// only; nothing else from the file becomes part of a path.
std::filesystem::path DossierCarte(const std::filesystem::path& repertoire, const CarteAtlas& carte);

// One map once its stages have run: what the report and the exports need.
struct CarteRendue {
    std::string nom;
    std::uint64_t graine = 0;
    std::vector<Etape> terminees;
    std::string erreur;  // "" or "stage: message"
    std::string cause;   // the error's cause in words
    std::array<std::string, PageMax + 1> urls;
    std::vector<std::int32_t> grille;  // one page a cell, by IndiceCellule; empty without a mosaic
    Carte carte;
    int liens = 0;
    // The stage pictures as PNG, by stage, those the report carries.
    ParEtape<std::optional<std::string>> images;
};

using EncodeurPng = std::function<std::string(const Bitmap&)>;

// The summary of a run; the pictures encoded with `png` when `images`.
CarteRendue ResumeCarte(const EtatPartage& etat, const Deroulement& d, const std::string& nom,
                        const EncodeurPng& png, bool images);

// The bytes of its pictures.
std::size_t TailleImages(const CarteRendue& c);

}  // namespace sm::report
