#include "pipeline/Pipeline.h"

#include <exception>

#include "data/Chargement.h"
#include "contours/Contours.h"
#include "base/Generateur.h"
#include "contours/Lissage.h"
#include "mosaic/Mosaique.h"
#include "zones/Zones.h"

namespace sm {

Deroulement ExecutePipeline(EtatPartage& etat, const std::string& repertoire, std::uint64_t graine) {
    Deroulement d;
    d.graine = graine;
    Generateur gen(graine);
    const char* etape = "load";
    // Each stage is run step by step, as its Etape function runs it, so that
    // the record says which of its results had begun to be written when an
    // error stopped it.
    try {
        {
            TDataModule1 module(repertoire);
            ChargeTables(etat, module);
        }
        d.terminees.push_back(etape);

        etape = "mosaic";
        d.rectanglesCommences = true;
        ConstruitMosaique(etat, gen);
        d.grilleCommencee = true;
        RasteriseMosaique(etat);
        DessineMosaique(etat);
        d.imageMosaique = etat.BitmapMosaique;
        d.terminees.push_back(etape);

        etape = "contours";
        d.contourCommence = true;
        CalculeContours(etat);
        DessineContours(etat);
        d.imageContours = etat.BitmapContours;
        d.terminees.push_back(etape);

        etape = "smoothing";
        d.lisseCommence = true;
        CalculeLissage(etat);
        DessineLissage(etat);
        d.imageLisse = etat.BitmapLisse;
        d.terminees.push_back(etape);

        etape = "zones";
        d.zonesCommencees = true;
        SeuilleZones(etat);
        ConstruitIlots(etat);
        DessineZones(etat);
        d.imageZones = etat.BitmapLisse;
        d.terminees.push_back(etape);
    } catch (const std::exception& e) {
        // The program's own errors carry their exact text; anything else
        // (out of memory) is reported the same way rather than lost.
        d.etapeEnErreur = etape;
        d.message = e.what();
    }
    return d;
}

}  // namespace sm
