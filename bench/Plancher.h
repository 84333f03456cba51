#pragma once
// The floor the pipeline is held against: the window steps that the two
// spreads of the smoothing stage actually take on a given input, and the
// operands of their divisions.
#include <cstdint>
#include <vector>

#include "data/EtatPartage.h"

namespace smbench {

struct EtapesEtale {
    std::int64_t Sources = 0;  // entries of D with S != 0 and N != 0
    std::int64_t Etapes = 0;   // their in-D window targets: one division each
    // The first operands met, numerator S[u, v] and divisor k, in visiting
    // order: the floor divides these, so its divisions see the real values.
    std::vector<double> Numerateurs, Diviseurs;
};

// Walks S as the spread does (u outer, v inner; p outer, q inner), computing
// the moments to know which sources spread, and counts the steps of the second
// sweep. When T is given, it also adds the spread into it (sign sigma), so
// that the count can be checked against EtaleChamp itself.
EtapesEtale CompteEtapesEtale(const sm::Champ& S, int sigma, sm::Champ* T, std::size_t operandesMax);

}  // namespace smbench
