#pragma once
#include "base/Bitmap.h"

namespace sm::report {

// The picture `facteur` times larger, each pixel a facteur by facteur block
// (nearest neighbour: the cells stay crisp). facteur >= 1.
Bitmap Agrandit(const Bitmap& image, int facteur);

}  // namespace sm::report
