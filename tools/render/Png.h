#pragma once
// The pictures as PNG files' bytes.
#include <string>

#include "base/Bitmap.h"

namespace sm::render {

// The bitmap as an 8-bit RGB PNG file's bytes.
std::string EncodePng(const Bitmap& image);

}  // namespace sm::render
