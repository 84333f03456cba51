// Arbitrary bytes opened as a Paradox table, then every record and field read
// in every way the program reads them. The only acceptable failures are the
// program's own errors; anything else (a crash, a sanitizer report, another
// exception, a hang) is a finding. The same bytes are also read the way a
// large file is, one block at a time, and must give the same values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Erreurs.h"
#include "tables/ParadoxLecture.h"
#include "tables/Table.h"

namespace {
// Equal values; reals compared by their bits, since NaN equals nothing.
bool MemesValeurs(const sm::ValeurParadox& a, const sm::ValeurParadox& b) {
    auto bits = [](double d) {
        std::uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        return u;
    };
    if (a.index() != b.index()) return false;
    if (auto* x = std::get_if<double>(&a)) return bits(*x) == bits(std::get<double>(b));
    if (auto* m = std::get_if<sm::MonnaieParadox>(&a)) return bits(m->Valeur) == bits(std::get<sm::MonnaieParadox>(b).Valeur);
    return a == b;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<sm::TableParadox> t;
    try {
        t = sm::TableParadox::DepuisOctets(std::vector<std::uint8_t>(data, data + size), "fuzz.DB");
    } catch (const sm::DatabaseError&) {
        return 0;
    }
    const auto parBloc = sm::TableParadox::DepuisOctets(std::vector<std::uint8_t>(data, data + size), "fuzz.DB", 0);
    if (parBloc->NombreEnregistrements() != t->NombreEnregistrements()) __builtin_trap();
    const auto& champs = t->Champs();
    for (std::size_t c = 0; c < champs.size(); ++c) {
        // A name finds its own field, or an earlier one that folds to the same.
        auto i = t->IndiceChamp(champs[c].Nom);
        if (!i || *i > c) __builtin_trap();
    }
    for (std::size_t r = 0; r < t->NombreEnregistrements(); ++r) {
        for (std::size_t c = 0; c < champs.size(); ++c) {
            sm::ValeurParadox v = t->Valeur(r, c);
            if (!MemesValeurs(v, parBloc->Valeur(r, c))) __builtin_trap();
            if (auto* d = std::get_if<sm::DateParadox>(&v)) (void)sm::DateEnTexte(d->Jour);
            // Every accessor on the first record (most of them refuse the
            // field's type, which is slow to raise); afterwards only the
            // ones the program would use on that type.
            sm::TField f(t.get(), r, c);
            const sm::TypeParadox ty = champs[c].Type;
            const bool texte = ty == sm::TypeParadox::Alpha;
            const bool nombre = ty == sm::TypeParadox::Short || ty == sm::TypeParadox::Long ||
                                ty == sm::TypeParadox::Autoinc || ty == sm::TypeParadox::Number ||
                                ty == sm::TypeParadox::Money;
            if (r == 0 || nombre) {
                try { (void)f.AsInteger(); } catch (const sm::Erreur&) {}
                try { (void)f.AsFloat(); } catch (const sm::Erreur&) {}
            }
            if (r == 0 || texte) {
                try { (void)f.AsString(); } catch (const sm::Erreur&) {}
            }
        }
    }
    return 0;
}
