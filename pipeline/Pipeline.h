#pragma once
// The five stages run in order on one state, as "Nouveau !" runs them, with a
// record of how far each got.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "data/EtatPartage.h"

namespace sm {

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
// load, mosaic, contours, smoothing and zones, stopping at the first error.
Deroulement ExecutePipeline(EtatPartage& etat, const std::string& repertoire, std::uint64_t graine);

}  // namespace sm
