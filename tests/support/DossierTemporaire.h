#pragma once
// A fresh folder under the system's temporary directory, removed with its
// contents at the end of its scope: every test that needs a folder of its own
// takes one of these.
#include <filesystem>
#include <string>

namespace sm::test {

class DossierTemporaire {
public:
    // The folder's name starts with `prefixe`, which says which tests left it
    // when a run is killed before the folder goes. Throws when it cannot be made.
    explicit DossierTemporaire(const std::string& prefixe = "sm-essai-");
    ~DossierTemporaire();
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;

    const std::filesystem::path& Chemin() const { return chemin_; }
    std::filesystem::path operator/(const std::string& nom) const { return chemin_ / nom; }

private:
    std::filesystem::path chemin_;
};

}  // namespace sm::test
