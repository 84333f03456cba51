#include "pipeline/Pipeline.h"

#include <algorithm>
#include <exception>
#include <span>

#include "data/EtatPartage.h"
#include "contours/Contours.h"
#include "contours/Lissage.h"
#include "data/Chargement.h"
#include "mosaic/Mosaique.h"
#include "zones/Zones.h"

namespace sm {

namespace {

struct DefSousEtape {
    SousEtape id;
    void (*fait)(EtatPartage&, Generateur&);
};

// Each stage's sub-steps in the order the stage runs them. Only the mosaic
// draws from the generator.
constexpr DefSousEtape kMosaique[] = {
    {SousEtape::ConstruitMosaique, [](EtatPartage& e, Generateur& g) { ConstruitMosaique(e, g); }},
    {SousEtape::RasteriseMosaique, [](EtatPartage& e, Generateur&) { RasteriseMosaique(e); }},
    {SousEtape::DessineMosaique, [](EtatPartage& e, Generateur&) { DessineMosaique(e); }},
};
constexpr DefSousEtape kContours[] = {
    {SousEtape::CalculeContours, [](EtatPartage& e, Generateur&) { CalculeContours(e); }},
    {SousEtape::DessineContours, [](EtatPartage& e, Generateur&) { DessineContours(e); }},
};
constexpr DefSousEtape kLissage[] = {
    {SousEtape::CalculeLissage, [](EtatPartage& e, Generateur&) { CalculeLissage(e); }},
    {SousEtape::DessineLissage, [](EtatPartage& e, Generateur&) { DessineLissage(e); }},
};
constexpr DefSousEtape kZones[] = {
    {SousEtape::SeuilleZones, [](EtatPartage& e, Generateur&) { SeuilleZones(e); }},
    {SousEtape::ConstruitIlots, [](EtatPartage& e, Generateur&) { ConstruitIlots(e); }},
    {SousEtape::DessineZones, [](EtatPartage& e, Generateur&) { DessineZones(e); }},
};

std::span<const DefSousEtape> SousEtapesDe(Etape etape) {
    switch (etape) {
        case Etape::Mosaique: return kMosaique;
        case Etape::Contours: return kContours;
        case Etape::Lissage: return kLissage;
        case Etape::Zones: return kZones;
        case Etape::Chargement: break;
    }
    return {};  // the load reads the tables, not the state: ExecutePipeline runs it
}

// Which results a sub-step starts to write, for the record of a run.
void NoteCommencee(Deroulement& d, SousEtape s) {
    switch (s) {
        case SousEtape::ConstruitMosaique: d.rectanglesCommences = true; break;
        case SousEtape::RasteriseMosaique: d.grilleCommencee = true; break;
        case SousEtape::CalculeContours: d.contourCommence = true; break;
        case SousEtape::CalculeLissage: d.lisseCommence = true; break;
        case SousEtape::SeuilleZones: d.zonesCommencees = true; break;
        default: break;
    }
}

// The picture a completed stage leaves, taken now: a later stage may draw
// into the same bitmap.
void NoteTerminee(Deroulement& d, const EtatPartage& etat, Etape e) {
    d.terminees.push_back(e);
    if (const auto bitmap = Definition(e).bitmap) d.images[Indice(e)] = etat.*bitmap;
}

}  // namespace

bool Deroulement::Terminee(Etape e) const {
    return std::find(terminees.begin(), terminees.end(), e) != terminees.end();
}

void ExecuteEtape(Etape etape, EtatPartage& etat, Generateur& gen, const Progression& progression) {
    if (progression.etapeCommencee) progression.etapeCommencee(etape);
    for (const DefSousEtape& s : SousEtapesDe(etape)) {
        if (progression.sousEtapeCommencee) progression.sousEtapeCommencee(etape, s.id);
        s.fait(etat, gen);
    }
    if (progression.etapeTerminee) progression.etapeTerminee(etape);
}

void ExecuteEtapes(EtatPartage& etat, Generateur& gen, const Progression& progression) {
    for (Etape e : EtapesApresChargement) ExecuteEtape(e, etat, gen, progression);
}

void EtapeMosaique(EtatPartage& etat, Generateur& gen) { ExecuteEtape(Etape::Mosaique, etat, gen); }
// The other stages draw nothing: the generator they are handed stays unused.
void EtapeContours(EtatPartage& etat) {
    Generateur inutilise;
    ExecuteEtape(Etape::Contours, etat, inutilise);
}
void EtapeLissage(EtatPartage& etat) {
    Generateur inutilise;
    ExecuteEtape(Etape::Lissage, etat, inutilise);
}
void EtapeZones(EtatPartage& etat) {
    Generateur inutilise;
    ExecuteEtape(Etape::Zones, etat, inutilise);
}

Deroulement ExecutePipeline(EtatPartage& etat, const std::string& repertoire, std::uint64_t graine,
                            const Progression& progression) {
    Deroulement d;
    d.graine = graine;
    Generateur gen(graine);
    // The stage under way, for the record when an error stops it.
    Etape courante = Etape::Chargement;
    Progression suivi;
    suivi.etapeCommencee = [&](Etape e) {
        courante = e;
        if (progression.etapeCommencee) progression.etapeCommencee(e);
    };
    suivi.sousEtapeCommencee = [&](Etape e, SousEtape s) {
        NoteCommencee(d, s);
        if (progression.sousEtapeCommencee) progression.sousEtapeCommencee(e, s);
    };
    suivi.etapeTerminee = [&](Etape e) {
        NoteTerminee(d, etat, e);
        if (progression.etapeTerminee) progression.etapeTerminee(e);
    };
    try {
        suivi.etapeCommencee(Etape::Chargement);
        {
            TDataModule1 module(repertoire);
            ChargeTables(etat, module);
        }
        suivi.etapeTerminee(Etape::Chargement);
        ExecuteEtapes(etat, gen, suivi);
    } catch (const std::exception& e) {
        // The program's own errors carry their exact text; anything else
        // (out of memory) is reported the same way rather than lost.
        d.etapeEnErreur = courante;
        d.message = e.what();
    }
    return d;
}

}  // namespace sm
