#pragma once
// The message of the program's error that f raises, "(no error)" when it
// raises none: tests compare outcomes as text, the way the error box shows them.
#include <string>

#include "base/Erreurs.h"

namespace sm::test {

template <class F>
std::string MessageDe(F f) {
    try {
        f();
    } catch (const Erreur& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace sm::test
