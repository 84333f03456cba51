#include "tests/support/DossierTemporaire.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace sm::test {

DossierTemporaire::DossierTemporaire(const std::string& prefixe) {
    std::string modele = (std::filesystem::temp_directory_path() / (prefixe + "XXXXXX")).string();
    if (mkdtemp(modele.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder from " + modele);
    chemin_ = modele;
}

DossierTemporaire::~DossierTemporaire() {
    std::error_code ec;
    std::filesystem::remove_all(chemin_, ec);
}

}  // namespace sm::test
