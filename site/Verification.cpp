/*
 * Dry-runs the pipeline on two candidate tables and turns a stage that stops into a sentence for
 * the user. VerifieTables writes the tables to a temporary folder, runs ExecutePipeline and passes
 * the filled state and the outcome to ExpliqueEchecDossier. That function rereads the tables when
 * the load stopped on a range error, and otherwise relies on ExpliqueEchec, which picks a cause
 * function by stage. The cause functions match the message text, then work from the links left in
 * the state, so the state must be the one that the failed run filled.
 */
#include "site/Verification.h"

#include <stdlib.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <variant>

#include "data/EtatPartage.h"
#include "tables/ParadoxLecture.h"
#include "tables/SchemaSite.h"

namespace sm::site {

namespace fs = std::filesystem;

namespace {

// Causes are selected by comparing the run's message with these texts, so they have to match it
// character for character; a message that differs ends in the general wording.
constexpr const char* kRange = "Range check error";
constexpr const char* kInvalide = "Invalid floating point operation";

struct LienLu {
    double a, b, force;
};

std::vector<LienLu> LiensDeLEtat(const EtatPartage& etat) {
    std::vector<LienLu> r;
    const double n = etat.Liens(0, 1);
    // Row 0 holds the count and the links start at row 1. The test is written as a negation so
    // that a NaN count is refused too; an unusable count gives an empty list instead of reads past
    // row 1000.
    if (!(n >= 1 && n <= 1000)) return r;
    for (int i = 1; i <= int(n); ++i) r.push_back({etat.Liens(i, 1), etat.Liens(i, 2), etat.Liens(i, 3)});
    return r;
}

std::string Page(double p) {
    // The bound keeps the cast to 64 bits in range and stops infinity, which equals its own trunc.
    // 16.0 gives "page 16", 2.5 gives "page 2.500000".
    if (p == std::trunc(p) && std::fabs(p) < 1e15) return "page " + std::to_string(std::int64_t(p));
    return "page " + std::to_string(p);
}

// The rows the mosaic gathers for page p: each link touching it once.
std::vector<const LienLu*> Touchant(const std::vector<LienLu>& liens, double p) {
    // The pointers lead into the caller's vector, which must outlive the result and stay
    // unchanged.
    std::vector<const LienLu*> r;
    for (const auto& l : liens)
        if (l.a == p || l.b == p) r.push_back(&l);
    return r;
}

// Pages in the order the mosaic meets them: breadth first from 16 over the
// links in either direction.
std::vector<double> PagesAtteintes(const std::vector<LienLu>& liens) {
    std::vector<double> ordre{16.0};
    std::set<double> vues{16.0};
    // The list grows while it is walked, hence an index instead of an iterator, which push_back
    // could invalidate. Links 16-3 and 5-3 give 16, 3, 5.
    for (std::size_t i = 0; i < ordre.size(); ++i)
        for (const LienLu* l : Touchant(liens, ordre[i])) {
            const double autre = l->a == ordre[i] ? l->b : l->a;
            if (vues.insert(autre).second) ordre.push_back(autre);
        }
    return ordre;
}

std::string CauseMosaique(const EtatPartage& etat, const std::string& message) {
    const auto liens = LiensDeLEtat(etat);
    if (message == kInvalide || message == "Floating point division by zero") {
        // Starting from "not empty" keeps a state without links from being reported as having only
        // zero strengths.
        bool toutesNulles = !liens.empty();
        for (const auto& l : liens) toutesNulles = toutesNulles && l.force == 0;
        if (toutesNulles) return "every strength is 0";
        for (double p : PagesAtteintes(liens)) {
            const auto t = Touchant(liens, p);
            if (t.size() < 2) continue;
            double total = 0;
            for (const LienLu* l : t) total += l->force;
            // Strengths 3 and -3 add up to 0 though neither is 0, and an infinite or NaN strength
            // leaves no finite total. The first such page in the walk from 16 is the one named.
            if (total == 0 || !std::isfinite(total))
                return "the links of " + Page(p) + " have strengths that add up to " +
                       (std::isfinite(total) ? std::string("0") : std::string("no finite number")) +
                       ", so its area cannot be shared among them";
        }
    }
    if (message == kRange)
        for (double p : PagesAtteintes(liens)) {
            const auto t = Touchant(liens, p);
            if (t.size() >= 1000)
                return Page(p) + " touches " + std::to_string(t.size()) + " links; a page can have at most 999";
        }
    return "no simpler cause found in the links";
}

std::string CauseContours(const EtatPartage& etat, const std::string& message) {
    if (message == kInvalide) {
        const auto liens = LiensDeLEtat(etat);
        if (Touchant(liens, 16.0).empty()) return "page 16 has no links";
        // Reached by elimination once page 16 is known to have links; the cells themselves are not
        // looked at here.
        return "no two side-by-side cells of the mosaic belong to linked pages, so every border strength is 0";
    }
    return "no simpler cause found in the links";
}

std::string CauseChargement(const EtatPartage& etat, const std::string& message) {
    if (message == kRange) {
        // A load stopped by the 1001st link leaves the count at 0 and the
        // rows full; one stopped by a node index has its links counted.
        if (etat.Liens(0, 1) == 0 && (etat.Liens(1000, 1) != 0 || etat.Liens(1000, 2) != 0 || etat.Liens(1000, 3) != 0))
            return "more than 1000 links, the tables hold at most 1000";
        return "a page index of the node table lies outside 0..100";
    }
    // rfind with position 0 can match only at the start, so this is a prefix test; the field's
    // name follows the quote.
    if (message.rfind("Field '", 0) == 0) return "a table lacks a field the program reads";
    return "the tables cannot be read";
}

}  // namespace

std::string DecritArret(const Arret& a) {
    return NomEtape(a.Etape) + (" (\"" + a.Message + "\"): " + a.Cause);
}

std::string ExpliqueEchec(const EtatPartage& etat, const Deroulement& d) {
    if (!d.etapeEnErreur) return {};
    switch (*d.etapeEnErreur) {
        case Etape::Chargement: return CauseChargement(etat, d.message);
        case Etape::Mosaique: return CauseMosaique(etat, d.message);
        case Etape::Contours: return CauseContours(etat, d.message);
        case Etape::Lissage:
        case Etape::Zones:
            if (d.message == kInvalide)
                return "the smoothed field is the same everywhere, so its picture has no range of values";
            break;
    }
    return "no simpler cause found in the links";
}

std::string ExpliqueEchecDossier(const EtatPartage& etat, const Deroulement& d, const std::string& repertoire) {
    if (d.etapeEnErreur == Etape::Chargement && d.message == kRange) {
        try {
            const auto liens = TableParadox::OuvreFichier((fs::path(repertoire) / schema::kTableLiens).string());
            // The link count comes first; up to 1000 links it yields nothing and the search goes
            // on to the page indexes.
            if (auto a = ArretChargement(liens->NombreEnregistrements())) return a->Cause;
            const auto noeuds = TableParadox::OuvreFichier((fs::path(repertoire) / schema::kTableNoeuds).string());
            // k becomes the position of the index column. If the column is absent, k ends equal to
            // the number of fields and the record loop below does not run.
            std::size_t k = 0;
            for (const auto& c : noeuds->Champs()) {
                if (c.Nom == schema::kIndexUrl) break;
                ++k;
            }
            for (std::size_t r = 0; r < noeuds->NombreEnregistrements() && k < noeuds->Champs().size(); ++r) {
                const auto v = noeuds->Enregistrement(r);
                // get_if gives null for a NULL or a value of another type, so those records are
                // passed over. Passing 0 links gets by the count test, which means the optional
                // always holds the index wording.
                if (const auto* i = std::get_if<std::int32_t>(&v[k]); i && (*i < 0 || *i > 100))
                    return ArretChargement(0, *i, "record " + std::to_string(r + 1) + " of tablenoeuds.DB")->Cause;
            }
        } catch (const std::exception&) {
            // The words from the state are still right, only less precise.
        }
    }
    return ExpliqueEchec(etat, d);
}

std::optional<Arret> ArretChargement(std::size_t liens, std::optional<std::int32_t> indexHorsBornes,
                                     const std::string& ou) {
    // 1000 links pass and 1001 stop. The count takes precedence when an index is given as well.
    if (liens > 1000)
        return Arret{Etape::Chargement, kRange, std::to_string(liens) + " links, the tables hold at most 1000"};
    if (indexHorsBornes)
        return Arret{Etape::Chargement, kRange,
                     "page index " + std::to_string(*indexHorsBornes) + (ou.empty() ? "" : " (" + ou + ")") +
                         " lies outside 0..100"};
    return std::nullopt;
}

std::optional<Arret> VerifieTables(const std::vector<DefChamp>& champsLiens, const std::vector<Enregistrement>& liens,
                                   const std::vector<DefChamp>& champsNoeuds, const std::vector<Enregistrement>& noeuds,
                                   std::uint64_t graine) {
    // mkdtemp replaces the X's in place, so the string must be writable, and it holds the real
    // folder name only after the call.
    std::string modele = (fs::temp_directory_path() / "sitemosaic-check.XXXXXX").string();
    if (::mkdtemp(modele.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder to check the tables");
    // Removes the folder on every way out of the function, including an exception from a writer or
    // the pipeline. The error_code form keeps a failed removal from throwing out of the
    // destructor.
    struct Nettoie {
        fs::path p;
        ~Nettoie() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } nettoie{modele};
    EcritTableParadox((nettoie.p / schema::kTableLiens).string(), champsLiens, liens, schema::kCodePage);
    EcritTableParadox((nettoie.p / schema::kTableNoeuds).string(), champsNoeuds, noeuds, schema::kCodePage);
    auto etat = std::make_unique<EtatPartage>();
    const Deroulement d = ExecutePipeline(*etat, nettoie.p.string(), graine);
    if (!d.etapeEnErreur) return std::nullopt;
    // The explanation is built before nettoie is destroyed, so the tables are still there to be
    // read again.
    return Arret{*d.etapeEnErreur, d.message, ExpliqueEchecDossier(*etat, d, nettoie.p.string())};
}

}  // namespace sm::site
