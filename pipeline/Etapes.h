#pragma once
// The five stages, defined once: each stage's name, the picture it leaves
// and where that picture goes. Whatever shows or reports a stage (the
// renderer's files and state.json, the report's views, the check before an
// import, the window's tabs) loops over this table rather than naming a
// stage by a string, so that a new stage or a new picture is one row here
// and its own files.
#include <array>
#include <cstddef>
#include <memory>

#include "base/Bitmap.h"
#include "data/EtatPartage.h"

namespace sm {

enum class Etape { Chargement, Mosaique, Contours, Lissage, Zones };

struct DefEtape {
    Etape etape;
    // What a run reports: state.json's "stages_completed" and "error.stage",
    // the report's list of completed stages, the importer's message.
    const char* nom;
    // The picture the renderer writes when the stage completes (none for the load).
    const char* fichierImage;
    // The key of that picture in the report's data, and its view's caption,
    // which is also the window's tab for it.
    const char* cleRapport;
    const char* onglet;
    // The bitmap of the shared state that holds the picture once the stage
    // ends. Two stages draw into BitmapLisse, so the run takes each picture
    // as its stage ends, before the next one replaces it.
    std::shared_ptr<Bitmap> EtatPartage::*bitmap;
    // What it reads and what it writes in the shared state.
    const char* lit;
    const char* ecrit;
};

// In the order "Nouveau !" runs them; row k is the stage whose Etape is k.
// The smoothing keeps its three names apart as the files already have them:
// "smoothing" in what a run reports, contours-lisses.png on disk, "smoothed"
// in the report's data.
inline constexpr DefEtape Etapes[] = {
    {Etape::Chargement, "load", nullptr, nullptr, nullptr, nullptr,  //
     "tablelien.DB, tablenoeuds.DB", "Liens, URLs"},
    {Etape::Mosaique, "mosaic", "mosaique.png", "mosaic", "Mosaique", &EtatPartage::BitmapMosaique,  //
     "Liens", "Rectangles, Grille, BitmapMosaique"},
    {Etape::Contours, "contours", "contours.png", "contours", "Contours", &EtatPartage::BitmapContours,  //
     "Grille, Liens", "ChampContour, BitmapContours"},
    {Etape::Lissage, "smoothing", "contours-lisses.png", "smoothed", "Contours liss\xC3\xA9s", &EtatPartage::BitmapLisse,
     "ChampContour", "ChampFort, ChampFaible, LisseFaible, LisseFort, ChampLisse, BitmapLisse"},
    {Etape::Zones, "zones", "zones.png", "zones", "Zones seuill\xC3\xA9""es", &EtatPartage::BitmapLisse,  //
     "ChampLisse", "ChampSeuil, Ilots, BitmapLisse"},
};

inline constexpr std::size_t NombreEtapes = std::size(Etapes);

// Each row sits at its stage's index, which Definition relies on.
static_assert([] {
    for (std::size_t k = 0; k < NombreEtapes; ++k)
        if (static_cast<std::size_t>(Etapes[k].etape) != k) return false;
    return true;
}());

constexpr std::size_t Indice(Etape e) { return static_cast<std::size_t>(e); }
constexpr const DefEtape& Definition(Etape e) { return Etapes[Indice(e)]; }
constexpr const char* NomEtape(Etape e) { return Definition(e).nom; }

// The stages that follow the load, in the order they run.
inline constexpr std::array<Etape, NombreEtapes - 1> EtapesApresChargement = [] {
    std::array<Etape, NombreEtapes - 1> r{};
    for (std::size_t k = 1; k < NombreEtapes; ++k) r[k - 1] = Etapes[k].etape;
    return r;
}();

// One slot per stage, indexed by the stage.
template <class T>
using ParEtape = std::array<T, NombreEtapes>;

}  // namespace sm
