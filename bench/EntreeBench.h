#pragma once
// The inputs the benchmarks run on, and the helpers that drive the stages
// outside the window.
//
// Input "maximal": the largest site the tables allow, 1000 links over pages
// 1..100, every strength different, made by a fixed-seed generator so that
// every run and every machine measures the same map.
// Input "exemple": the real tables bundled in examples/.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/EtatPartage.h"
#include "pipeline/Pipeline.h"

namespace smbench {

// The seed of the mosaic's draws in every benchmark (the window seeds from the
// clock; a fixed seed keeps runs comparable).
constexpr std::uint64_t kGraineMosaique = 20240611;

struct Lien {
    std::int32_t Page;
    std::int32_t PageLiee;
    double Force;
};

// The 1000 links of input "maximal": no link from a page to itself, page 16
// among the linked pages, strengths a permutation of 1..1000 scaled by 0.25
// (so all distinct, some with fractions).
std::vector<Lien> LiensMaximaux();

// Writes tablelien.DB and tablenoeuds.DB of input "maximal" into repertoire.
void EcritTablesMaximales(const std::string& repertoire);

// A fresh temporary directory holding the tables of input "maximal"; removed
// with the object.
class RepertoireMaximal {
public:
    RepertoireMaximal();
    ~RepertoireMaximal();
    RepertoireMaximal(const RepertoireMaximal&) = delete;
    RepertoireMaximal& operator=(const RepertoireMaximal&) = delete;
    const std::string& Chemin() const { return chemin_; }

private:
    std::string chemin_;
};

// The folder of the bundled example tables (set at build time).
std::string RepertoireExemple();

// A state loaded from the tables in repertoire and run through the stages up
// to `jusqua` included (the load alone for Etape::Chargement), pictures
// included; with no stage named, a fresh state. This is how far the pipeline
// goes before a benchmark starts timing. Throws the stage's error, if any.
std::unique_ptr<sm::EtatPartage> EtatPrepare(const std::string& repertoire, std::optional<sm::Etape> jusqua);

// Checks that a fresh state went through every stage: a mosaic was built, the
// pictures exist and the zones stage has marked something. Returns an empty string when
// all holds, else what is missing.
std::string VerifieEtatComplet(const sm::EtatPartage& etat);

}  // namespace smbench
