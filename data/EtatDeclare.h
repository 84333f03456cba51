#pragma once
// The shared state named, not defined: what a header needs to take the state
// by reference. Only the files that read or write its members include
// data/EtatPartage.h, so that a change to it recompiles those alone.
namespace sm {

struct EtatPartage;

}  // namespace sm
