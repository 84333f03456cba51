// The writing of OUTDIR as one set, with each file operation made to fail or
// to stop the process in turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "tests/support/DossierTemporaire.h"
#include "tools/render/Sortie.h"

namespace fs = std::filesystem;
using namespace sm::rendu;
namespace test = sm::test;

namespace {

using Contenu = std::map<std::string, std::string>;

// Every entry of the folder; a folder shows as such, so that a transaction
// folder left behind is seen.
Contenu Lit(const fs::path& dossier) {
    Contenu m;
    for (const auto& e : fs::directory_iterator(dossier)) {
        if (e.is_directory()) {
            m[e.path().filename().string()] = "<folder>";
            continue;
        }
        std::ifstream f(e.path(), std::ios::binary);
        m[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(f), {});
    }
    return m;
}

// The files of a set as they stand in OUTDIR, the manifest left out.
Contenu SansManifeste(Contenu c) {
    c.erase(NomManifeste);
    return c;
}

Contenu EnContenu(const std::vector<FichierSortie>& fichiers) {
    Contenu c;
    for (const auto& f : fichiers) c[f.nom] = f.octets;
    return c;
}

// Two sets that share some names and not others, as a complete run after a
// run that stopped at the mosaic.
const std::vector<FichierSortie> Ancien = {{"mosaique.png", "old mosaic"}, {"state.json", "{\"old\": 1}"}};
const std::vector<FichierSortie> Nouveau = {{"mosaique.png", "new mosaic"},
                                            {"contours.png", "new contours"},
                                            {"zones.png", "new zones"},
                                            {"state.json", "{\"new\": 2}"}};

// A stop of the process: no handler of the writer may catch it, and nothing
// runs after it.
struct Arret {};

// The real operations, the n-th one (from 0) failing or stopping everything.
struct Panne {
    int numero;
    bool arret;
    int compte = 0;
    bool arrete = false;

    Operations Ops() {
        const Operations vraies = OperationsSysteme();
        Operations op;
        op.ecrit = [this, vraies](const fs::path& p, std::string_view o) { Avant(p); vraies.ecrit(p, o); };
        op.renomme = [this, vraies](const fs::path& a, const fs::path& b) { Avant(a); vraies.renomme(a, b); };
        op.retire = [this, vraies](const fs::path& p) { Avant(p); vraies.retire(p); };
        op.creeDossier = [this, vraies](const fs::path& p) { Avant(p); vraies.creeDossier(p); };
        op.retireDossier = [this, vraies](const fs::path& p) { Avant(p); vraies.retireDossier(p); };
        return op;
    }
    void Avant(const fs::path& p) {
        if (arrete) throw Arret{};
        if (compte++ != numero) return;
        if (arret) {
            arrete = true;
            throw Arret{};
        }
        throw std::system_error(std::make_error_code(std::errc::no_space_on_device), p.string());
    }
};

}  // namespace

TEST(Sortie, EveryFailingOperationLeavesTheEarlierSetWhole) {
    for (const bool anterieur : {true, false}) {
        for (int n = 0;; ++n) {
            test::DossierTemporaire d;
            if (anterieur) EcritEnsemble(d.Chemin(), Ancien);
            const Contenu avant = Lit(d.Chemin());
            Panne panne{n, false};
            try {
                EcritEnsemble(d.Chemin(), Nouveau, panne.Ops());
            } catch (const std::system_error&) {
                EXPECT_EQ(Lit(d.Chemin()), avant) << "operation " << n << (anterieur ? "" : ", empty folder");
                continue;
            }
            // No failure reached the writer: every operation ran, or the
            // failing one came after the set was in place (the transaction
            // folder's removal, which the next run finishes).
            EXPECT_EQ(SansManifeste(Lit(d.Chemin())).count("state.json"), 1u);
            RetablitDossier(d.Chemin());
            EXPECT_EQ(SansManifeste(Lit(d.Chemin())), EnContenu(Nouveau)) << "operation " << n;
            if (panne.compte <= n) break;  // the last operation has been made to fail
        }
    }
}

TEST(Sortie, AStopAtAnyPointIsRepairedByTheNextRun) {
    for (const bool anterieur : {true, false}) {
        for (int n = 0;; ++n) {
            test::DossierTemporaire d;
            if (anterieur) EcritEnsemble(d.Chemin(), Ancien);
            const Contenu avant = SansManifeste(Lit(d.Chemin()));
            Panne panne{n, true};
            bool arrete = false;
            try {
                EcritEnsemble(d.Chemin(), Nouveau, panne.Ops());
            } catch (const Arret&) {
                arrete = true;
            }
            const std::string cas = "stop at operation " + std::to_string(n) + (anterieur ? "" : ", empty folder");
            // As the stop left it: a state.json stands beside its own set only.
            const Contenu laisse = Lit(d.Chemin());
            if (laisse.count("state.json")) {
                Contenu fichiers;
                for (const auto& [nom, octets] : laisse)
                    if (nom != NomManifeste && octets != "<folder>") fichiers[nom] = octets;
                EXPECT_TRUE(fichiers == avant || fichiers == EnContenu(Nouveau)) << cas;
            }

            RetablitDossier(d.Chemin());
            const Contenu apres = SansManifeste(Lit(d.Chemin()));
            EXPECT_TRUE(apres == avant || apres == EnContenu(Nouveau)) << cas;
            // The folder is still one the writer accepts, and the next run replaces it.
            EXPECT_NO_THROW(EcritEnsemble(d.Chemin(), Ancien)) << cas;
            EXPECT_EQ(SansManifeste(Lit(d.Chemin())), EnContenu(Ancien)) << cas;
            if (!arrete) break;
        }
    }
}

TEST(Sortie, RefusesWhatIsNotAnOutputSet) {
    test::DossierTemporaire d;
    EXPECT_THROW(EcritEnsemble(d.Chemin(), {{"zones.png", "x"}}), std::invalid_argument) << "no state.json";
    EXPECT_THROW(EcritEnsemble(d.Chemin(), {{"../state.json", "x"}, {"state.json", "x"}}), std::invalid_argument);
    EXPECT_THROW(EcritEnsemble(d.Chemin(), {{NomManifeste, "x"}, {"state.json", "x"}}), std::invalid_argument);
    EXPECT_TRUE(Lit(d.Chemin()).empty());
}
