#pragma once
// The pipeline, defined once: the five stages of "Nouveau !" in their order,
// the sub-steps each stage runs in its order, and the runs of them that the
// window, the renderer and the benchmarks use. Each stage reads the results of
// the stages before it from the shared state and writes its own there.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "base/Generateur.h"
#include "data/EtatDeclare.h"
#include "pipeline/Etapes.h"

namespace sm {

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

// The stages one by one, as the window's drawing commands run them (what
// each reads and writes: its row of Etapes).
void EtapeMosaique(EtatPartage& etat, Generateur& gen);
void EtapeContours(EtatPartage& etat);
void EtapeLissage(EtatPartage& etat);
void EtapeZones(EtatPartage& etat);

// The record of a whole run.
struct Deroulement {
    std::uint64_t graine = 0;
    std::vector<Etape> terminees;  // in the order they completed
    std::optional<Etape> etapeEnErreur;
    std::string message;

    // Which results the stages had started to write (see the --help text).
    bool rectanglesCommences = false;
    bool grilleCommencee = false;
    bool contourCommence = false;
    bool lisseCommence = false;
    bool zonesCommencees = false;

    // The picture of each completed stage (none for the load), taken from the
    // state as the stage ends: the zones stage replaces BitmapLisse with its own.
    ParEtape<std::shared_ptr<const Bitmap>> images;

    bool Terminee(Etape e) const;
    const std::shared_ptr<const Bitmap>& Image(Etape e) const { return images[Indice(e)]; }
};

// Reads the tables of `repertoire`, seeds the generator with `graine` and runs
// load, mosaic, contours, smoothing and zones, stopping at the first error,
// which the record holds instead of raising it.
Deroulement ExecutePipeline(EtatPartage& etat, const std::string& repertoire, std::uint64_t graine,
                            const Progression& progression = {});

}  // namespace sm
