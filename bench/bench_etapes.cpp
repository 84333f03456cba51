// Each stage on its own, each picture, the whole "Nouveau !" pipeline without
// the window, the inspector, and the floors of the two spreads (scalar and
// AVX2 divisions), on the largest
// input the tables allow ("maximal") and on the bundled example ("exemple").
//
// Every benchmark prepares its own state outside the timed loop, from the
// tables on disk, through the stages it needs; the timed loop then reruns one
// stage on that state. Every stage rewrites its outputs from its inputs, so a
// rerun does the same work as the first run. The two operators that add into
// a field (EtaleChamp, PontsFaibles) get their target restored, untimed,
// before each run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "data/Chargement.h"
#include "contours/Contours.h"
#include "bench/EntreeBench.h"
#include "zones/Inspecteur.h"
#include "contours/Lissage.h"
#include "mosaic/Mosaique.h"
#include "pipeline/Pipeline.h"
#include "bench/Plancher.h"
#include "zones/Zones.h"

namespace {

struct Entree {
    std::string Nom;
    std::string Repertoire;
};

// Runs f, turning any error of the stages into a failed benchmark with the
// stage's own message.
template <class F>
void Protege(benchmark::State& st, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        st.SkipWithError(e.what());
    }
}

// A state through every stage, checked to have reached the zones.
std::unique_ptr<sm::EtatPartage> EtatComplet(benchmark::State& st, const Entree& e) {
    auto etat = smbench::EtatPrepare(e.Repertoire, sm::Etape::Zones);
    const std::string manque = smbench::VerifieEtatComplet(*etat);
    if (!manque.empty()) {
        st.SkipWithError(("input " + e.Nom + ": " + manque).c_str());
        return nullptr;
    }
    return etat;
}

void Chargement(benchmark::State& st, const Entree& e) {
    Protege(st, [&] {
        auto etat = std::make_unique<sm::EtatPartage>();
        sm::TDataModule1 module(e.Repertoire);
        for (auto _ : st) {
            sm::ChargeTables(*etat, module);
            benchmark::ClobberMemory();
        }
        st.counters["liens"] = etat->Liens(0, 1);
    });
}

void Mosaique(benchmark::State& st, const Entree& e) {
    Protege(st, [&] {
        auto etat = EtatComplet(st, e);
        if (!etat) return;
        sm::Generateur gen;
        for (auto _ : st) {
            gen.Initialise(smbench::kGraineMosaique);
            sm::ConstruitMosaique(*etat, gen);
            sm::RasteriseMosaique(*etat);
            benchmark::ClobberMemory();
        }
        st.counters["rectangles"] = double(etat->StockRectangles.Nombre());
    });
}

void Contours(benchmark::State& st, const Entree& e) {
    Protege(st, [&] {
        auto etat = EtatComplet(st, e);
        if (!etat) return;
        for (auto _ : st) {
            sm::CalculeContours(*etat);
            benchmark::ClobberMemory();
        }
    });
}

void Lissage(benchmark::State& st, const Entree& e) {
    Protege(st, [&] {
        auto etat = EtatComplet(st, e);
        if (!etat) return;
        for (auto _ : st) {
            sm::CalculeLissage(*etat);
            benchmark::ClobberMemory();
        }
    });
}

// One of the two spreads of the smoothing stage, into a cleared target as the
// stage gives it.
void Etale(benchmark::State& st, const Entree& e, bool fort) {
    Protege(st, [&] {
        auto etat = EtatComplet(st, e);
        if (!etat) return;
        const sm::Champ& source = fort ? etat->ChampFort : etat->ChampFaible;
        auto cible = std::make_unique<sm::Champ>();
        for (auto _ : st) {
            st.PauseTiming();
            cible->Remplit(0.0);
            st.ResumeTiming();
            sm::EtaleChamp(source, *cible, fort ? +1 : -1);
            benchmark::ClobberMemory();
        }
    });
}

void Ponts(benchmark::State& st, const Entree& e) {
    Protege(st, [&] {
        auto etat = EtatComplet(st, e);
        if (!etat) return;
        // The bridges run on the unscaled spread of the weak borders.
        sm::Champ avant;
        avant.Remplit(0.0);
        sm::EtaleChamp(etat->ChampFaible, avant, -1);
        for (auto _ : st) {
            st.PauseTiming();
            etat->LisseFaible = avant;
            st.ResumeTiming();
            sm::PontsFaibles(etat->ChampFaible, etat->LisseFaible);
            benchmark::ClobberMemory();
        }
    });
}

void Zones(benchmark::State& st, const Entree& e) {
    Protege(st, [&] {
        auto etat = EtatComplet(st, e);
        if (!etat) return;
        for (auto _ : st) {
            sm::SeuilleZones(*etat);
            sm::ConstruitIlots(*etat);
            benchmark::ClobberMemory();
        }
        st.counters["cases_marquees"] = double(etat->StockCases.Nombre());
    });
}

enum class Image { Mosaique, Contours, Lissage, Zones };

void Dessin(benchmark::State& st, const Entree& e, Image image) {
    Protege(st, [&] {
        auto etat = EtatComplet(st, e);
        if (!etat) return;
        for (auto _ : st) {
            switch (image) {
                case Image::Mosaique: sm::DessineMosaique(*etat); break;
                case Image::Contours: sm::DessineContours(*etat); break;
                case Image::Lissage: sm::DessineLissage(*etat); break;
                case Image::Zones: sm::DessineZones(*etat); break;
            }
            benchmark::ClobberMemory();
        }
    });
}

// "Nouveau !" without the window, from the loaded tables to the zones,
// pictures included: the figure the targets apply to. With `charge`, the load
// of the two tables in front (NouveauComplet).
void Pipeline(benchmark::State& st, const Entree& e, bool charge) {
    Protege(st, [&] {
        auto etat = EtatComplet(st, e);
        if (!etat) return;
        sm::TDataModule1 module(e.Repertoire);
        sm::Generateur gen;
        for (auto _ : st) {
            if (charge) sm::ChargeTables(*etat, module);
            gen.Initialise(smbench::kGraineMosaique);
            sm::ExecuteEtapes(*etat, gen);
            benchmark::ClobberMemory();
        }
    });
}

// pickitup over every cell of the grid in turn, with the island line, as
// after a complete "Nouveau !".
void Inspecteur(benchmark::State& st, const Entree& e) {
    Protege(st, [&] {
        auto etat = EtatComplet(st, e);
        if (!etat) return;
        int c = 0;
        std::size_t lignes = 0;
        for (auto _ : st) {
            const int i = 1 + c % 50, j = 1 + c / 50;
            c = (c + 1) % 2500;
            auto memo = sm::pickitup(*etat, i, j, true);
            lignes += memo.size();
            benchmark::DoNotOptimize(memo);
        }
        st.counters["lignes_par_appel"] = benchmark::Counter(double(lignes), benchmark::Counter::kAvgIterations);
    });
}

// The operands of the floors: the window steps that the two spreads of input
// "maximal" actually take, and the real (S, k) pairs of the first kOperandes
// of them. The step count comes from a walk of ChampFort and ChampFaible that
// is first checked against EtaleChamp itself (same targets, same sums), so the
// floors count what the pipeline really does, not an estimate.
constexpr std::size_t kOperandes = 4096;  // a power of two: the index below masks

struct OperandesPlancher {
    std::int64_t Etapes = 0, Sources = 0;
    std::vector<double> Num, Div;
};

bool PreparePlancher(benchmark::State& st, sm::EtatPartage& etat, OperandesPlancher& o) {
    for (int sigma : {+1, -1}) {
        const sm::Champ& S = sigma > 0 ? etat.ChampFort : etat.ChampFaible;
        auto attendu = std::make_unique<sm::Champ>();
        auto obtenu = std::make_unique<sm::Champ>();
        attendu->Remplit(0.0);
        obtenu->Remplit(0.0);
        const smbench::EtapesEtale c = smbench::CompteEtapesEtale(S, sigma, attendu.get(), kOperandes);
        sm::EtaleChamp(S, *obtenu, sigma);
        double ecart = 0.0, echelle = 0.0;
        for (int u = 1; u <= 98; ++u)
            for (int v = 1; v <= 98; ++v) {
                ecart = std::max(ecart, std::fabs((*attendu)(u, v) - (*obtenu)(u, v)));
                echelle = std::max(echelle, std::fabs((*attendu)(u, v)));
            }
        if (ecart > 1e-9 * echelle) {
            st.SkipWithError("the floor's walk does not reproduce EtaleChamp; its step count would be wrong");
            return false;
        }
        o.Etapes += c.Etapes;
        o.Sources += c.Sources;
        o.Num.insert(o.Num.end(), c.Numerateurs.begin(), c.Numerateurs.end());
        o.Div.insert(o.Div.end(), c.Diviseurs.begin(), c.Diviseurs.end());
    }
    o.Num.resize(kOperandes);
    o.Div.resize(kOperandes);
    st.counters["etapes"] = double(o.Etapes);
    st.counters["sources"] = double(o.Sources);
    return true;
}

// The scalar floor: one division per window step, and nothing else.
void Plancher(benchmark::State& st, const Entree& e) {
    Protege(st, [&] {
        auto etat = EtatComplet(st, e);
        OperandesPlancher o;
        if (!etat || !PreparePlancher(st, *etat, o)) return;
        const double* pn = o.Num.data();
        const double* pd = o.Div.data();
        for (auto _ : st) {
            for (std::int64_t i = 0; i < o.Etapes; ++i) {
                // Operands read from memory at a moving index and every
                // quotient handed to DoNotOptimize (which also clobbers
                // memory): the compiler can neither drop, hoist nor merge
                // the divisions.
                double quotient = pn[i & (kOperandes - 1)] / pd[i & (kOperandes - 1)];
                benchmark::DoNotOptimize(quotient);
            }
        }
    });
}

// The same divisions four at a time, one AVX2 vdivpd for four steps (the last
// one with idle lanes when the count is not a multiple of four): the floor of
// a vectorised spread on any processor with AVX2. Each quotient is kept live
// in a register by an empty asm, so no division is dropped, merged or hoisted,
// and nothing is stored.
using v4 = double __attribute__((vector_size(32)));

__attribute__((target("arch=x86-64-v3"))) void DivisionsAvx2(const double* pn, const double* pd,
                                                               std::int64_t etapes) {
    for (std::int64_t i = 0; i < etapes; i += 4) {
        const std::size_t k = std::size_t(i) & (kOperandes - 1);  // a multiple of 4: stays inside
        v4 n, d;
        std::memcpy(&n, pn + k, sizeof n);
        std::memcpy(&d, pd + k, sizeof d);
        v4 q = n / d;
        asm volatile("" : "+x"(q));
    }
}

void PlancherVectoriel(benchmark::State& st, const Entree& e) {
    Protege(st, [&] {
        if (!__builtin_cpu_supports("avx2")) {
            st.SkipWithError("this processor has no AVX2");
            return;
        }
        auto etat = EtatComplet(st, e);
        OperandesPlancher o;
        if (!etat || !PreparePlancher(st, *etat, o)) return;
        for (auto _ : st) {
            DivisionsAvx2(o.Num.data(), o.Div.data(), o.Etapes);
            benchmark::ClobberMemory();
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);

    // The tables of input "maximal" are written once, to a temporary folder
    // that lives as long as the run.
    smbench::RepertoireMaximal maximal;
    const std::vector<Entree> entrees = {{"maximal", maximal.Chemin()},
                                         {"exemple", smbench::RepertoireExemple()}};

    for (const Entree& e : entrees) {
        auto ajoute = [&](const std::string& nom, auto fn) {
            return benchmark::RegisterBenchmark((nom + "/" + e.Nom).c_str(),
                                                [fn, e](benchmark::State& st) { fn(st, e); })
                ->Unit(benchmark::kMicrosecond);
        };
        ajoute("Chargement", Chargement);
        ajoute("Mosaique", Mosaique);
        ajoute("Contours", Contours);
        ajoute("Lissage", Lissage);
        ajoute("EtaleChamp_fort", [](benchmark::State& st, const Entree& x) { Etale(st, x, true); });
        ajoute("EtaleChamp_faible", [](benchmark::State& st, const Entree& x) { Etale(st, x, false); });
        ajoute("PontsFaibles", Ponts);
        ajoute("Zones", Zones);
        ajoute("Image_mosaique", [](benchmark::State& st, const Entree& x) { Dessin(st, x, Image::Mosaique); });
        ajoute("Image_contours", [](benchmark::State& st, const Entree& x) { Dessin(st, x, Image::Contours); });
        ajoute("Image_lissage", [](benchmark::State& st, const Entree& x) { Dessin(st, x, Image::Lissage); });
        ajoute("Image_zones", [](benchmark::State& st, const Entree& x) { Dessin(st, x, Image::Zones); });
        ajoute("Pipeline", [](benchmark::State& st, const Entree& x) { Pipeline(st, x, false); });
        ajoute("NouveauComplet", [](benchmark::State& st, const Entree& x) { Pipeline(st, x, true); });
        ajoute("Inspecteur", Inspecteur)->Unit(benchmark::kNanosecond);
        if (e.Nom == "maximal") {
            ajoute("Plancher", Plancher);
            ajoute("PlancherVectoriel", PlancherVectoriel);
        }
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
