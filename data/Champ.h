#pragma once
// A field of the lattice between the cells: 98 by 98 reals, u and v from 1.
// Apart from the shared state, so that what works on a field alone (the
// smoothing kernels, the picture rule) does not depend on the whole state.
#include "base/Tableaux.h"

namespace sm {

using Champ = CheckedArray2D<double, 1, 98, 1, 98>;

}  // namespace sm
