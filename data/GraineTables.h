#pragma once
// The seed a map is drawn with when none is given: a function of the two
// tables' bytes, so that the same tables always give the same map, whichever
// program draws it (the renderer, the importer's check before writing).
#include <cstdint>
#include <string>

namespace sm {

// FNV-1a, 64 bits, over the bytes of tablelien.DB followed by those of
// tablenoeuds.DB in `dossier`. A table that cannot be read adds no bytes: the
// load then stops on it with its own message, and the seed only has to be
// some number.
std::uint64_t GraineDesTables(const std::string& dossier);

}  // namespace sm
