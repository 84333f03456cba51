#include "report/Carte.h"

#include <algorithm>
#include <cstring>

#include "data/EtatPartage.h"
#include "report/Couleurs.h"

namespace sm::report {

namespace {

// Steps of the layout from page 16: along the chain of enclosing rectangles,
// each change of page is one step down; a page takes its shallowest rectangle.
std::map<std::int32_t, int> Profondeurs(const EtatPartage& etat) {
    std::map<std::int32_t, int> resultat;
    for (const TRectMosaique* r = etat.Rectangles; r != nullptr; r = r->Suivant) {
        int pas = 0;
        std::int32_t page = r->Noeud;
        for (const TRectMosaique* a = r->Parent; a != nullptr; a = a->Parent) {
            if (a->Noeud != page) {
                ++pas;
                page = a->Noeud;
            }
        }
        auto [it, nouveau] = resultat.emplace(r->Noeud, pas);
        if (!nouveau) it->second = std::min(it->second, pas);
    }
    return resultat;
}

}  // namespace

Carte AnalyseCarte(const EtatPartage& etat, const Deroulement& d) {
    Carte carte;
    carte.grille = d.Terminee(Etape::Mosaique);
    carte.ilots = d.Terminee(Etape::Zones);

    if (carte.grille) {
        std::map<std::int32_t, int> nombres;
        for (int j = 1; j <= CoteGrille; ++j)
            for (int i = 1; i <= CoteGrille; ++i) ++nombres[etat.Grille(i, j)];
        const auto profondeurs = Profondeurs(etat);
        for (const auto& [page, n] : nombres) {
            PageCarte p;
            p.page = page;
            p.cellules = n;
            if (auto it = profondeurs.find(page); it != profondeurs.end()) p.profondeur = it->second;
            carte.pages.push_back(p);
        }
        std::stable_sort(carte.pages.begin(), carte.pages.end(),
                         [](const PageCarte& a, const PageCarte& b) { return a.cellules > b.cellules; });
        std::vector<std::int32_t> ordre;
        for (const auto& p : carte.pages) ordre.push_back(p.page);
        const auto couleurs = CouleursPages(etat, ordre);
        for (std::size_t k = 0; k < carte.pages.size(); ++k) carte.pages[k].couleur = couleurs[k];
        for (const TRectMosaique* r = etat.Rectangles; r != nullptr; r = r->Suivant)
            if (r->Feuille) ++carte.feuilles;
    }

    if (carte.ilots) {
        // The first island in list order holding an entry names it, as in the inspector.
        std::map<std::pair<int, int>, int> ilotDuBord;
        int numero = 0;
        for (const Ilot* ilot = etat.Ilots; ilot != nullptr; ilot = ilot->IlotSuivant) {
            IlotCarte ic;
            ic.numero = ++numero;
            std::vector<bool> dedans(NombreCellules, false);
            for (const CaseIlot* c = ilot->Cases; c != nullptr; c = c->Suivante) {
                ic.bords.emplace_back(c->U, c->V);
                ilotDuBord.emplace(std::pair{int(c->U), int(c->V)}, numero);
                int c1, r1, c2, r2;
                if (CellulesDuBord(c->U, c->V, c1, r1, c2, r2)) {
                    ic.cotes.emplace_back(IndiceCellule(c1, r1), IndiceCellule(c2, r2));
                    dedans[std::size_t(IndiceCellule(c1, r1))] = true;
                    dedans[std::size_t(IndiceCellule(c2, r2))] = true;
                }
            }
            std::map<std::int32_t, int> parPage;
            if (carte.grille)
                for (int k = 0; k < NombreCellules; ++k)
                    if (dedans[std::size_t(k)]) ++parPage[etat.Grille(k % CoteGrille + 1, k / CoteGrille + 1)];
            ic.pages.assign(parPage.begin(), parPage.end());
            std::stable_sort(ic.pages.begin(), ic.pages.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            carte.ilotsCarte.push_back(std::move(ic));
        }
        // The inspector looks at the border between a cell and its right-hand neighbour.
        for (int j = 1; j <= CoteGrille; ++j)
            for (int i = 1; i <= CoteGrille; ++i) {
                auto it = ilotDuBord.find({UBordH(i, j), VBordH(i, j)});
                if (it == ilotDuBord.end()) continue;
                carte.ilotDeCellule[std::size_t(IndiceCellule(i, j))] = it->second;
            }
        // Row by row: ascending.
        for (int k = 0; k < NombreCellules; ++k)
            if (const int n = carte.ilotDeCellule[std::size_t(k)]) carte.ilotsCarte[std::size_t(n - 1)].cellules.push_back(k);
    }
    return carte;
}

}  // namespace sm::report
