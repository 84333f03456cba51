#pragma once
// The pipeline, defined once: the five stages of "Nouveau !" in their order,
// the sub-steps each stage runs in its order, and the runs of them that the
// window, the renderer and the benchmarks use. Each stage reads the results of
// the stages before it from the shared state and writes its own there.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "base/Generateur.h"
#include "data/EtatDeclare.h"

namespace sm {

enum class Etape { Chargement, Mosaique, Contours, Lissage, Zones };

// The stages that follow the load, in the order they run.
inline constexpr std::array<Etape, 4> EtapesApresChargement = {Etape::Mosaique, Etape::Contours, Etape::Lissage,
                                                               Etape::Zones};

// "load", "mosaic", "contours", "smoothing", "zones": the names a run reports.
const char* NomEtape(Etape etape);

// The sub-steps of the stages after the load, each a function over the shared
// state; a stage runs its own in this order.
enum class SousEtape {
    ConstruitMosaique, RasteriseMosaique, DessineMosaique,  // mosaic
    CalculeContours, DessineContours,                      // contours
    CalculeLissage, DessineLissage,                        // smoothing
    SeuilleZones, ConstruitIlots, DessineZones,            // zones
};

// What a run reports as it goes. Each callback may be left empty. An error
// ends the run at once: the stage it stopped has started but is not done.
struct Progression {
    std::function<void(Etape)> etapeCommencee;
    std::function<void(Etape, SousEtape)> sousEtapeCommencee;
    std::function<void(Etape)> etapeTerminee;
};

// One stage after the load (not Etape::Chargement) on the state, with its
// sub-steps in order. The stage's error, if any, is raised.
void ExecuteEtape(Etape etape, EtatPartage& etat, Generateur& gen, const Progression& progression = {});

// The stages after the load, on a state whose tables are already loaded, as
// "Nouveau !" runs them after "Nouveau...". The first error is raised.
void ExecuteEtapes(EtatPartage& etat, Generateur& gen, const Progression& progression = {});

// The stages one by one, as the window's drawing commands run them.
void EtapeMosaique(EtatPartage& etat, Generateur& gen);  // reads Liens; writes Rectangles, Grille, BitmapMosaique
void EtapeContours(EtatPartage& etat);  // reads Grille, Liens; writes ChampContour, BitmapContours
void EtapeLissage(EtatPartage& etat);   // reads ChampContour; writes ChampFort .. ChampLisse, BitmapLisse
void EtapeZones(EtatPartage& etat);     // reads ChampLisse; writes ChampSeuil, Ilots, BitmapLisse

// The record of a whole run.
struct Deroulement {
    std::uint64_t graine = 0;
    std::vector<std::string> terminees;  // "load", "mosaic", "contours", "smoothing", "zones"
    std::optional<std::string> etapeEnErreur;
    std::string message;

    // Which results the stages had started to write (see the --help text).
    bool rectanglesCommences = false;
    bool grilleCommencee = false;
    bool contourCommence = false;
    bool lisseCommence = false;
    bool zonesCommencees = false;

    // The picture of each completed stage. The smoothing picture is kept here
    // because the zones stage replaces BitmapLisse with its own.
    std::shared_ptr<const Bitmap> imageMosaique, imageContours, imageLisse, imageZones;
};

// Reads the tables of `repertoire`, seeds the generator with `graine` and runs
// load, mosaic, contours, smoothing and zones, stopping at the first error,
// which the record holds instead of raising it.
Deroulement ExecutePipeline(EtatPartage& etat, const std::string& repertoire, std::uint64_t graine,
                            const Progression& progression = {});

}  // namespace sm
