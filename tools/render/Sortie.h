#pragma once
// Writing the results into OUTDIR.
#include <filesystem>
#include <string>

#include "base/Bitmap.h"

namespace sm::rendu {

// The bitmap as an 8-bit RGB PNG file's bytes.
std::string EncodePng(const Bitmap& image);

// Writes `octets` to dossier/nom through a temporary file of the same folder
// renamed into place: whatever stood at that name before (a symbolic link
// included) is replaced, never written through. Throws std::runtime_error.
void EcritDans(const std::filesystem::path& dossier, const std::string& nom, const std::string& octets);

// Removes dossier/nom if present (a symbolic link itself, not its target).
void RetireDe(const std::filesystem::path& dossier, const std::string& nom);

}  // namespace sm::rendu
