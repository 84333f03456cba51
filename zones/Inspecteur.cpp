#include "zones/Inspecteur.h"

#include <cstdint>

#include "base/Arith.h"

namespace sm {

std::string LegendePosition(int position, int taille) {
    std::string s = std::to_string(position);
    s += '/';
    s += std::to_string(taille);
    return s;
}

namespace {

// Round(p / (taille - 1) * 49) + 1: the division first, then the product.
// False when the picture is 1 pixel thick or the result leaves 1..50.
bool Coordonnee(int p, int taille, int& resultat) {
    const double diviseur = double(taille) - 1.0;  // exact: no 32-bit overflow at INT_MIN
    if (diviseur == 0.0) return false;
    // |p / diviseur| <= 2^31, so the product is finite and Round64 cannot refuse it.
    const std::int64_t r = Round64(double(p) / diviseur * 49.0) + 1;
    if (r < 1 || r > 50) return false;
    resultat = int(r);
    return true;
}

}  // namespace

bool CelluleSousPointeur(int X, int Y, int largeur, int hauteur, int& colonne, int& rangee) {
    // The row is computed before the column.
    int r, c;
    if (!Coordonnee(Y, hauteur, r)) return false;
    if (!Coordonnee(X, largeur, c)) return false;
    rangee = r;
    colonne = c;
    return true;
}

std::vector<std::string> pickitup(const EtatPartage& etat, int i, int j, bool avecIlot) {
    // The tally: pairs 1..n in the order their pages were first met, n kept
    // in its own variable. A neighbourhood has 25 cells, so 25 pairs suffice.
    struct Paire {
        std::int32_t page;
        std::int32_t nombre;
    };
    Paire paires[26];
    int n = 0;

    // Columns from the left, each column from the top: pages are listed in
    // the order they were first met, which decides ties below.
    for (int di = -2; di <= 2; ++di) {
        const std::int32_t x = Add32(i, di);
        if (x < 1 || x > 50) continue;
        for (int dj = -2; dj <= 2; ++dj) {
            const std::int32_t y = Add32(j, dj);
            if (y < 1 || y > 50) continue;
            const std::int32_t g = etat.Grille(x, y);
            bool vu = false;
            for (int k = 1; k <= n; ++k) {
                if (paires[k].page == g) {
                    ++paires[k].nombre;
                    vu = true;
                }
            }
            if (!vu) {
                ++n;
                paires[n] = Paire{g, 1};
            }
        }
    }

    std::vector<std::string> lignes;
    lignes.reserve(std::size_t(n) + 1);

    if (avecIlot) {
        // The border between the cell and its right-hand neighbour.
        const std::int32_t u = Sub32(Add32(i, j), 1);
        const std::int32_t v = Add32(Sub32(j, i), 49);
        int numero = 0;
        int k = 0;
        for (const Ilot* ilot = etat.Ilots; ilot != nullptr && numero == 0; ilot = ilot->IlotSuivant) {
            ++k;
            for (const CaseIlot* c = ilot->Cases; c != nullptr; c = c->Suivante) {
                if (c->U == u && c->V == v) {
                    numero = k;
                    break;
                }
            }
        }
        if (numero != 0)
            lignes.push_back("   Ilot n\xC2\xB0" + std::to_string(numero));
        else
            lignes.emplace_back("   Hors Ilots");
    }

    for (int passe = 0; passe < n; ++passe) {
        // The first pair strictly above the best so far: among equal counts
        // the page met first wins.
        int choisie = 0;
        std::int32_t meilleur = 0;
        for (int k = 1; k <= n; ++k) {
            if (paires[k].nombre > meilleur) {
                meilleur = paires[k].nombre;
                choisie = k;
            }
        }
        const Paire& p = paires[choisie];
        const bool sousPointeur = p.page == etat.Grille(i, j);
        // A page index with no slot in URLs is listed like a page without a
        // URL instead of stopping the listing.
        static const std::string sansUrl;
        const std::string& url = decltype(etat.URLs)::DansBornes(p.page) ? etat.URLs[p.page] : sansUrl;
        const std::string nombre = std::to_string(p.nombre);

        std::string ligne;
        ligne.reserve(2 + url.size() + 4 + nombre.size() + 1);
        ligne += sousPointeur ? "> " : "  ";
        ligne += url;
        ligne += "   (";
        ligne += nombre;
        ligne += ')';
        lignes.push_back(std::move(ligne));
        paires[choisie].nombre = 0;
    }
    return lignes;
}

}  // namespace sm
