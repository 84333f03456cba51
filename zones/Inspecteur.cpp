#include "zones/Inspecteur.h"

#include <cstdint>

#include "data/EtatPartage.h"
#include "base/Arith.h"
#include "data/Geometrie.h"
#include "data/Losange.h"

namespace sm {

std::string LegendePosition(int position, int taille) {
    std::string s = std::to_string(position);
    s += '/';
    s += std::to_string(taille);
    return s;
}

namespace {

// Round(p / (taille - 1) * 49) + 1 (49: CoteGrille - 1, so that the picture's
// far edge lands on the last cell): the division first, then the product.
// False when the picture is 1 pixel thick or the result leaves 1..CoteGrille.
bool Coordonnee(int p, int taille, int& resultat) {
    const double diviseur = double(taille) - 1.0;  // exact: no 32-bit overflow at INT_MIN
    if (diviseur == 0.0) return false;
    // |p / diviseur| <= 2^31, so the product is finite and Round64 cannot refuse it.
    const std::int64_t r = Round64(double(p) / diviseur * double(CoteGrille - 1)) + 1;
    if (r < 1 || r > CoteGrille) return false;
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

namespace {

struct Paire {
    std::int32_t page;
    std::int32_t nombre;
};

// The tally: pairs 1..n in the order their pages were first met, n kept in
// its own variable. A neighbourhood has 25 cells, so 25 pairs suffice.
struct Decompte {
    Paire paires[26];
    int n = 0;
};

// Columns from the left, each column from the top: pages are listed in the
// order they were first met, which decides ties in the listing.
Decompte CompteAutour(const EtatPartage& etat, int i, int j) {
    Decompte d;
    for (int di = -2; di <= 2; ++di) {
        const std::int32_t x = Add32(i, di);
        if (x < 1 || x > CoteGrille) continue;
        for (int dj = -2; dj <= 2; ++dj) {
            const std::int32_t y = Add32(j, dj);
            if (y < 1 || y > CoteGrille) continue;
            const std::int32_t g = etat.Grille(x, y);
            bool vu = false;
            for (int k = 1; k <= d.n; ++k) {
                if (d.paires[k].page == g) {
                    ++d.paires[k].nombre;
                    vu = true;
                }
            }
            if (!vu) {
                ++d.n;
                d.paires[d.n] = Paire{g, 1};
            }
        }
    }
    return d;
}

// The number of the island holding the border between cell (i, j) and its
// right-hand neighbour, counted from the head; 0 when none holds it.
int NumeroIlot(const Ilot* ilots, int i, int j) {
    const std::int32_t u = UBordH(i, j);
    const std::int32_t v = VBordH(i, j);
    int k = 0;
    for (const Ilot* ilot = ilots; ilot != nullptr; ilot = ilot->IlotSuivant) {
        ++k;
        for (const CaseIlot* c = ilot->Cases; c != nullptr; c = c->Suivante)
            if (c->U == u && c->V == v) return k;
    }
    return 0;
}

std::string LignePage(const EtatPartage& etat, const Paire& p, bool sousPointeur) {
    // A page index with no slot in URLs is listed like a page without a URL
    // instead of stopping the listing.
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
    return ligne;
}

}  // namespace

std::vector<std::string> pickitup(const EtatPartage& etat, int i, int j, bool avecIlot) {
    Decompte d = CompteAutour(etat, i, j);
    std::vector<std::string> lignes;
    lignes.reserve(std::size_t(d.n) + 1);

    if (avecIlot) {
        const int numero = NumeroIlot(etat.Ilots, i, j);
        if (numero != 0)
            lignes.push_back("   Ilot n\xC2\xB0" + std::to_string(numero));
        else
            lignes.emplace_back("   Hors Ilots");
    }

    for (int passe = 0; passe < d.n; ++passe) {
        // The first pair strictly above the best so far: among equal counts
        // the page met first wins.
        int choisie = 0;
        std::int32_t meilleur = 0;
        for (int k = 1; k <= d.n; ++k) {
            if (d.paires[k].nombre > meilleur) {
                meilleur = d.paires[k].nombre;
                choisie = k;
            }
        }
        const Paire& p = d.paires[choisie];
        lignes.push_back(LignePage(etat, p, p.page == etat.Grille(i, j)));
        d.paires[choisie].nombre = 0;
    }
    return lignes;
}

}  // namespace sm
