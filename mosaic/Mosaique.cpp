// The rectangle tree of the mosaic: each rectangle is cut among the pages
// linked to its own page, strongest link first, breadth first from page 16.
#include "mosaic/Mosaique.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "base/Arith.h"
#include "data/Geometrie.h"
#include "data/Page.h"
#include "mosaic/Verifie.h"

namespace sm {

namespace {

constexpr std::int32_t Cote = CoteGrille;

using TableLiens = decltype(EtatPartage::Liens);

// What one build keeps between its calls of Subdivise, so that no call
// allocates: the working table, the records in the order they were
// registered, and scratch lists reused by every division.
struct ContexteMosaique {
    TLiensPage LiensPage;

    // Records in registration order. Every record is registered newest at the
    // head of Rectangles and divided oldest first, so the oldest unprocessed
    // record (the end of the unprocessed run seen from the head along Suivant)
    // is the first unprocessed one in this list.
    std::vector<TRectMosaique*> Ordre;
    std::size_t Prochain = 0;

    std::vector<std::int32_t> Candidats;
    // Scratch of the ordering: strengths and places of the rows as gathered.
    std::vector<double> Forces;
    std::vector<std::int32_t> ParForce, Ou, Qui;

    // Liens does not change during a build. When its count is a plain number
    // of rows within the table and no page column holds a NaN, no check of the
    // gathering could fire, and the working rows of every page are listed
    // once: (page, link row, other page, strength), sorted by page then link
    // row, so that a page's run is its gathering in Liens order.
    bool LiensSurs = false;
    struct LigneDePage {
        std::int32_t Page;
        std::int32_t Lien;
        double Autre;
        double Force;
    };
    std::vector<LigneDePage> LignesParPage;

    void ExamineLiens(const EtatPartage& etat) {
        using TL = decltype(etat.Liens);
        const double* L = etat.Liens.data();
        const double compte = L[TL::Brut(0, 1)];
        LiensSurs = compte >= 0.0 && compte < double(TL::Haut1 + 1);
        if (!LiensSurs) return;
        const auto n = std::int32_t(compte);  // truncation toward zero, in range
        for (std::int32_t i = 1; i <= n && LiensSurs; ++i)
            LiensSurs = !std::isnan(L[TL::Brut(i, 1)]) && !std::isnan(L[TL::Brut(i, 2)]);
        if (!LiensSurs) return;

        // Only a real that names a page can equal a rectangle's page.
        LignesParPage.clear();
        for (std::int32_t i = 1; i <= n; ++i) {
            const double source = L[TL::Brut(i, 1)], cible = L[TL::Brut(i, 2)], force = L[TL::Brut(i, 3)];
            std::int32_t p;
            if (EstIndexDePage(source, p)) LignesParPage.push_back({p, i, cible, force});
            // A link from a page to itself gives one row only.
            if (cible != source && EstIndexDePage(cible, p)) LignesParPage.push_back({p, i, source, force});
        }
        std::sort(LignesParPage.begin(), LignesParPage.end(), [](const auto& a, const auto& b) {
            return a.Page != b.Page ? a.Page < b.Page : a.Lien < b.Lien;
        });
    }

    // Lookup of the strength of a neighbour page in LiensPage, built once the
    // rows are ordered, keeping the last row of each page. Pages 0..1023 go
    // straight into a table (valid where its mark equals Tour); any other
    // column-2 value that a 32-bit node index can equal goes into a list
    // sorted by page then row.
    static constexpr std::int32_t PagesDirectes = 1024;
    std::array<double, PagesDirectes> ForceDirecte{};
    std::array<std::uint32_t, PagesDirectes> MarqueDirecte{};
    struct Entree {
        std::int32_t Page;
        std::int32_t Ligne;
        double Force;
    };
    std::vector<Entree> Index;

    // Owner of each grid cell among the children placed so far by the current
    // division, newest on top. A cell counts only when its mark equals Tour,
    // which each division advances, so it starts from an empty grid and an
    // empty page table without clearing them.
    std::array<const TRectMosaique*, NombreCellules> Proprietaire{};
    std::array<std::uint32_t, NombreCellules> Marque{};
    std::uint32_t Tour = 0;

    void NouveauTour() {
        if (++Tour == 0) {
            Marque.fill(0);
            MarqueDirecte.fill(0);
            Tour = 1;
        }
    }
    static std::size_t Case(std::int32_t x, std::int32_t y) { return std::size_t(IndiceCellule(x, y)); }
    void Peins(const TRectMosaique* N) {
        for (std::int32_t y = std::max(N->Y1, 1); y <= std::min(N->Y2, Cote); ++y)
            for (std::int32_t x = std::max(N->X1, 1); x <= std::min(N->X2, Cote); ++x) {
                Proprietaire[Case(x, y)] = N;
                Marque[Case(x, y)] = Tour;
            }
    }
    const TRectMosaique* ProprietaireDe(std::int32_t x, std::int32_t y) const {
        const std::size_t c = Case(x, y);
        return Marque[c] == Tour ? Proprietaire[c] : nullptr;
    }
};

// The page of the smallest rectangle other than R that contains (X, Y), among
// those met on the walk from the head of Rectangles down Fils and across
// Frere; 0 when none is met.
std::int32_t PageVoisine(const TRectMosaique* tete, const TRectMosaique* R, std::int32_t X, std::int32_t Y) {
    std::int32_t meilleure = 5000;
    std::int32_t trouve = 0;
    const TRectMosaique* p = tete;
    while (p != nullptr) {
        if (p->X1 <= X && X <= p->X2 && p->Y1 <= Y && Y <= p->Y2) {
            if (p != R) {
                const std::int32_t aire = Mul32(Sub32(p->Y2, p->Y1), Sub32(p->X2, p->X1));
                // Strict: among equal areas the first met wins.
                if (aire < meilleure) {
                    meilleure = aire;
                    trouve = p->Noeud;
                }
            }
            p = p->Fils;
        } else {
            p = p->Frere;
        }
    }
    return trouve;
}

// Called after NouveauTour: the direct table answers for the current Tour only.
void PrepareIndex(ContexteMosaique& ctx, std::int32_t m) {
    ctx.Index.clear();
    const TLiensPage& T = ctx.LiensPage;
    for (std::int32_t i = 1; i <= m; ++i) {
        // Only a real that names a page can equal the page found by the walk.
        // Later rows overwrite earlier ones.
        std::int32_t page;
        if (!EstIndexDePage(T(i, 2), page)) continue;
        if (page >= 0 && page < ContexteMosaique::PagesDirectes) {
            const auto k = std::size_t(page);
            ctx.ForceDirecte[k] = T(i, 3);
            ctx.MarqueDirecte[k] = ctx.Tour;
        } else {
            ctx.Index.push_back({page, i, T(i, 3)});
        }
    }
    std::sort(ctx.Index.begin(), ctx.Index.end(), [](const auto& a, const auto& b) {
        return a.Page != b.Page ? a.Page < b.Page : a.Ligne < b.Ligne;
    });
}

// The strength of the last working row for that page, found without a scan
// of the whole table; 0 for page 0 or no row.
double ForceDeLaPage(const ContexteMosaique& ctx, std::int32_t trouve) {
    if (trouve == 0) return 0.0;
    if (trouve > 0 && trouve < ContexteMosaique::PagesDirectes) {
        const auto k = std::size_t(trouve);
        return ctx.MarqueDirecte[k] == ctx.Tour ? ctx.ForceDirecte[k] : 0.0;
    }
    const auto fin = std::upper_bound(ctx.Index.begin(), ctx.Index.end(), trouve,
                                      [](std::int32_t page, const auto& e) { return page < e.Page; });
    if (fin == ctx.Index.begin() || std::prev(fin)->Page != trouve) return 0.0;
    return std::prev(fin)->Force;
}

// A rectangle handed back whole by a chain of pages that comes round to the
// same page again would be divided for ever: such a repeat of an ancestor
// (same page, same bounds) becomes a leaf. Ancestors contain their
// descendants, so the ancestors with equal bounds are exactly the unbroken run
// of them above R; the whole chain is still walked, which also stops a cycle
// through larger rectangles that negative strengths can produce.
bool RepeteUnAncetre(const TRectMosaique* R) {
    for (const TRectMosaique* a = R->Parent; a != nullptr; a = a->Parent) {
        if (a->Noeud == R->Noeud && a->X1 == R->X1 && a->X2 == R->X2 && a->Y1 == R->Y1 && a->Y2 == R->Y2)
            return true;
    }
    return false;
}

// The working rows of R's page, one per link touching it, in Liens order,
// with every check: each comparison refuses a NaN, each row is range checked.
std::int32_t RassembleVerifie(const TableLiens& liens, TLiensPage& T, const TRectMosaique* R) {
    const double page = double(R->Noeud);
    const std::int32_t n = Trunc32(liens(0, 1));
    std::int32_t m = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const double source = liens(i, 1);
        const double cible = liens(i, 2);
        const bool depuis = Eq(source, page);
        if (depuis) {
            m = Add32(m, 1);
            T(m, 1) = page;
            T(m, 2) = cible;
            T(m, 3) = liens(i, 3);
        }
        if (Eq(cible, page) && !depuis) {
            m = Add32(m, 1);
            T(m, 1) = page;
            T(m, 2) = source;
            T(m, 3) = liens(i, 3);
        }
    }
    T(0, 1) = double(m);
    return m;
}

// The same gathering from the per-page list, for a Liens that ExamineLiens
// found sound: at most 1000 links, so at most 1000 working rows.
std::int32_t Rassemble(const EtatPartage& etat, ContexteMosaique& ctx, const TRectMosaique* R) {
    if (!ctx.LiensSurs) return RassembleVerifie(etat.Liens, ctx.LiensPage, R);
    const auto& lignes = ctx.LignesParPage;
    auto it = std::lower_bound(lignes.begin(), lignes.end(), R->Noeud,
                               [](const auto& l, std::int32_t page) { return l.Page < page; });
    double* T = ctx.LiensPage.data();
    const double page = double(R->Noeud);
    std::int32_t m = 0;
    for (; it != lignes.end() && it->Page == R->Noeud; ++it) {
        ++m;
        T[TLiensPage::Brut(m, 1)] = page;
        T[TLiensPage::Brut(m, 2)] = it->Autre;
        T[TLiensPage::Brut(m, 3)] = it->Force;
    }
    T[TLiensPage::Brut(0, 1)] = double(m);
    return m;
}

// Strongest first; among equal strengths one draw picks which comes next. A
// draw is taken at every position, even with a single candidate, so that the
// generator advances the same way whatever the ties.
void OrdonneVerifie(TLiensPage& T, std::vector<std::int32_t>& candidats, Generateur& gen, std::int32_t m) {
    for (std::int32_t i = 1; i <= m - 1; ++i) {
        double plusForte = T(i, 3);
        for (std::int32_t j = i + 1; j <= m; ++j) {
            const double s = T(j, 3);
            if (Gt(s, plusForte)) plusForte = s;
        }
        candidats.clear();
        for (std::int32_t j = i; j <= m; ++j)
            if (T(j, 3) == plusForte) candidats.push_back(j);
        const std::int32_t k = std::int32_t(candidats.size());
        const std::int32_t choisie = candidats[std::size_t(gen.Tire(k))];
        if (choisie != i) {
            // Through the scratch row m + 1: with 1000 working rows this is row
            // 1001, outside the table.
            for (int c = 1; c <= 3; ++c) {
                T(m + 1, c) = T(i, c);
                T(i, c) = T(choisie, c);
                T(choisie, c) = T(m + 1, c);
            }
        }
    }
}

// The same ordering without the quadratic scan, on plain memory, when no
// strength is a NaN (so no comparison can raise) and the scratch row m + 1
// lies in the table. Same draws, same exchanges, same final table:
//
// Once the stronger rows hold positions 1..i-1, the candidates at position i
// are the not yet placed rows of the next strength, by increasing position.
// So strengths are taken group by group, strongest first, and within a group
// the candidates are kept as a sorted list of positions. An exchange moves
// either two rows of the group (the candidate list loses position i, its
// first) or a weaker row out to the chosen position (the list loses that one).
void Ordonne(ContexteMosaique& ctx, Generateur& gen, std::int32_t m) {
    double* T = ctx.LiensPage.data();
    bool sur = m + 1 <= TLiensPage::Haut1;
    for (std::int32_t i = 1; i <= m && sur; ++i) sur = !std::isnan(T[TLiensPage::Brut(i, 3)]);
    if (!sur) return OrdonneVerifie(ctx.LiensPage, ctx.Candidats, gen, m);

    // Rows are named by the position they were gathered at.
    auto& forces = ctx.Forces;
    auto& parForce = ctx.ParForce;
    auto& ou = ctx.Ou;    // ou[r]: where row r stands now
    auto& qui = ctx.Qui;  // qui[p]: which row stands at p
    forces.resize(std::size_t(m) + 1);
    parForce.resize(std::size_t(m));
    ou.resize(std::size_t(m) + 1);
    qui.resize(std::size_t(m) + 1);
    for (std::int32_t r = 1; r <= m; ++r) {
        forces[std::size_t(r)] = T[TLiensPage::Brut(r, 3)];
        parForce[std::size_t(r - 1)] = r;
        ou[std::size_t(r)] = qui[std::size_t(r)] = r;
    }
    std::sort(parForce.begin(), parForce.end(),
              [&](std::int32_t a, std::int32_t b) { return forces[std::size_t(a)] > forces[std::size_t(b)]; });

    auto& positions = ctx.Candidats;
    std::int32_t i = 1;
    for (std::size_t debut = 0; i <= m - 1;) {
        const double groupe = forces[std::size_t(parForce[debut])];
        std::size_t fin = debut;
        positions.clear();
        while (fin < parForce.size() && forces[std::size_t(parForce[fin])] == groupe)
            positions.push_back(ou[std::size_t(parForce[fin++])]);
        std::sort(positions.begin(), positions.end());

        for (std::size_t premier = 0; premier < positions.size() && i <= m - 1; ++i) {
            const std::size_t r = std::size_t(gen.Tire(std::int32_t(positions.size() - premier)));
            const std::int32_t choisie = positions[premier + r];
            const bool iCandidat = positions[premier] == i;
            if (choisie != i) {
                double* ligneI = T + TLiensPage::Brut(i, 1);
                double* ligneC = T + TLiensPage::Brut(choisie, 1);
                double* brouillon = T + TLiensPage::Brut(m + 1, 1);
                for (int c = 0; c < 3; ++c) {
                    brouillon[c] = ligneI[c];
                    ligneI[c] = ligneC[c];
                    ligneC[c] = brouillon[c];
                }
                std::swap(qui[std::size_t(i)], qui[std::size_t(choisie)]);
                ou[std::size_t(qui[std::size_t(i)])] = i;
                ou[std::size_t(qui[std::size_t(choisie)])] = choisie;
            }
            if (iCandidat)
                ++premier;
            else
                positions.erase(positions.begin() + std::ptrdiff_t(premier + r));
        }
        debut = fin;
    }
}

// ---- placing the children -------------------------------------------------------

// A free area by axis: [0] its columns X1..X2, [1] its rows Y1..Y2.
struct Zone {
    std::int32_t bas[2];
    std::int32_t haut[2];
};

constexpr int Colonnes = 0, Lignes = 1;

Zone ZoneDe(const TRectMosaique* R) { return {{R->X1, R->Y1}, {R->X2, R->Y2}}; }

// Every registered rectangle lies on the grid (checked as each is placed), so
// a cell off the grid belongs to none and adds 0 to a score: the walks skip
// such cells. Only a share outside 0..1 (negative strengths) puts a cut line
// off the grid, and it would otherwise walk billions of cells. Lines are
// walked with 64-bit counters so that a bound at the edge of the 32-bit range
// cannot wrap; every value met lies between two 32-bit bounds.
std::int64_t DepuisLaGrille(std::int64_t a) { return std::max<std::int64_t>(a, 1); }
std::int64_t JusquaLaGrille(std::int64_t b) { return std::min<std::int64_t>(b, Cote); }

// The score of a candidate band cut across axis `axe` of the free area z: the
// band takes lines de..a along that axis, at the low end of z (bas) or at its
// high end. The neighbour strengths are summed, left to right so that equal
// inputs give equal bits, over: the line beyond the band's end of z, across
// the whole of z; then the line before z along the other axis, and the line
// after it, each along the band. `force(x, y)` gives a cell's strength.
template <class Force>
double ScoreBande(const Zone& z, int axe, bool bas, std::int32_t de, std::int32_t a, Force& force) {
    const int autre = 1 - axe;
    // Cell at position c along the cut axis and t along the other.
    auto cellule = [&](std::int64_t c, std::int64_t t) { return axe == Colonnes ? force(c, t) : force(t, c); };
    double score = 0.0;
    if (bas ? Sub32(z.bas[axe], 1) >= 1 : Add32(z.haut[axe], 1) <= Cote) {
        const std::int64_t bout = bas ? z.bas[axe] - 1 : z.haut[axe] + 1;
        for (std::int64_t t = DepuisLaGrille(z.bas[autre]); t <= JusquaLaGrille(z.haut[autre]); ++t)
            score = Add(score, cellule(bout, t));
    }
    if (Sub32(z.bas[autre], 1) >= 1)
        for (std::int64_t c = DepuisLaGrille(de); c <= JusquaLaGrille(a); ++c)
            score = Add(score, cellule(c, z.bas[autre] - 1));
    if (Add32(z.haut[autre], 1) <= Cote)
        for (std::int64_t c = DepuisLaGrille(de); c <= JusquaLaGrille(a); ++c)
            score = Add(score, cellule(c, z.haut[autre] + 1));
    return score;
}

// Cuts N, of strength s among the `total` not yet placed, off the free area:
// a band of rows across the whole free width when the area is taller than
// wide, else (equal extents included) a band of columns across the whole free
// height. The band goes to whichever end scores strictly higher, the high end
// (bottom, right) on equal scores; the free area loses it.
template <class Force>
void CoupeBande(Zone& libre, TRectMosaique* N, double s, double total, Force& force) {
    const std::int32_t hauteur = Sub32(libre.haut[Lignes], libre.bas[Lignes]);
    const std::int32_t largeur = Sub32(libre.haut[Colonnes], libre.bas[Colonnes]);
    const int axe = hauteur > largeur ? Lignes : Colonnes;
    const std::int32_t etendue = axe == Lignes ? hauteur : largeur;

    const double q = Div(Mul(s, double(etendue)), total);
    const std::int32_t A = Round32(Add(double(libre.bas[axe]), q));
    const std::int32_t B = Round32(Sub(double(libre.haut[axe]), q));
    const double scoreBas = ScoreBande(libre, axe, true, libre.bas[axe], A, force);
    const double scoreHaut = ScoreBande(libre, axe, false, B, libre.haut[axe], force);

    Zone bande = libre;
    if (Gt(scoreBas, scoreHaut)) {
        bande.haut[axe] = A;
        libre.bas[axe] = Add32(A, 1);
    } else {
        bande.bas[axe] = B;
        libre.haut[axe] = Sub32(B, 1);
    }
    N->X1 = bande.bas[Colonnes];
    N->X2 = bande.haut[Colonnes];
    N->Y1 = bande.bas[Lignes];
    N->Y2 = bande.haut[Lignes];
}

void Enregistre(EtatPartage& etat, TRectMosaique* N) {
    N->Suivant = etat.Rectangles;
    etat.Rectangles = N;
}

// R's children, one per working row in order, each cut off what is left of R
// and registered at the head of Rectangles. `voisins` gives the strength of a
// neighbour cell and learns of each child placed.
template <class Voisins>
void PlaceEnfants(EtatPartage& etat, TRectMosaique* R, const TLiensPage& T, std::int32_t m, Voisins& voisins) {
    double total = 0.0;
    for (std::int32_t i = 1; i <= m; ++i) total = Add(total, T(i, 3));
    Zone libre = ZoneDe(R);
    for (std::int32_t i = 1; i <= m; ++i) {
        TRectMosaique* N = etat.StockRectangles.Nouveau();
        N->Noeud = Trunc32(T(i, 2));
        N->Frere = R->Fils;
        R->Fils = N;
        N->Parent = R;

        const double s = T(i, 3);
        CoupeBande(libre, N, s, total, voisins);
        // A rectangle is a piece of Grille: one placed off the grid stops the
        // build as the raster would stop on it.
        for (const std::int32_t borne : {N->X1, N->X2, N->Y1, N->Y2})
            if (borne < 1 || borne > Cote) throw RangeError();
        Enregistre(etat, N);
        voisins.Place(N);
        if (libre.bas[Lignes] > libre.haut[Lignes] || libre.bas[Colonnes] > libre.haut[Colonnes]) break;
        total = Sub(total, s);
    }
}

// Marks R as a leaf, divided no further, when it is at most 2 by 2 cells
// (extents, not cell counts: a 2 by 2 rectangle has extents 1 and 1) or
// repeats an ancestor. True then.
bool DevientFeuille(TRectMosaique* R) {
    if ((Sub32(R->Y2, R->Y1) <= 1 && Sub32(R->X2, R->X1) <= 1) || RepeteUnAncetre(R)) {
        R->Feuille = true;
        R->Traite = true;
        return true;
    }
    return false;
}

// A page with fewer than two working rows gets no children: the rectangle
// stays whole and its cells carry its page.
void FeuilleSansEnfants(TRectMosaique* R) {
    R->Feuille = true;
    R->Traite = true;
}

// The neighbour strengths the fast way. For R's first child the walk starts
// wherever the head is. For the later ones it meets only R's earlier children,
// newest first, none of them divided yet: the page found is that of the first
// of them containing the cell (if its area is below 5000), which is the newest
// one painted over the cell. Cells off the grid take the walk itself.
struct VoisinsRapides {
    const EtatPartage& etat;
    ContexteMosaique& ctx;
    const TRectMosaique* R;
    bool premier = true;

    double operator()(std::int64_t x, std::int64_t y) const {
        const auto X = std::int32_t(x), Y = std::int32_t(y);
        if (premier || X < 1 || X > Cote || Y < 1 || Y > Cote)
            return ForceDeLaPage(ctx, PageVoisine(etat.Rectangles, R, X, Y));
        const TRectMosaique* p = ctx.ProprietaireDe(X, Y);
        if (p == nullptr) return 0.0;
        const std::int32_t aire = Mul32(Sub32(p->Y2, p->Y1), Sub32(p->X2, p->X1));
        return aire < 5000 ? ForceDeLaPage(ctx, p->Noeud) : 0.0;
    }
    void Place(TRectMosaique* N) {
        ctx.Ordre.push_back(N);
        ctx.Peins(N);
        premier = false;
    }
};

// The neighbour strengths with every check: the walk and the scan of the
// working table for every cell.
struct VoisinsVerifies {
    const EtatPartage& etat;
    const TLiensPage& T;
    const TRectMosaique* R;

    double operator()(std::int64_t x, std::int64_t y) const {
        return ForceVoisin(etat.Rectangles, T, R, int(x), int(y));
    }
    void Place(TRectMosaique*) {}
};

void SubdiviseDans(EtatPartage& etat, ContexteMosaique& ctx, Generateur& gen, TRectMosaique* R) {
    if (DevientFeuille(R)) return;
    const std::int32_t m = Rassemble(etat, ctx, R);
    if (m <= 1) return FeuilleSansEnfants(R);
    Ordonne(ctx, gen, m);
    ctx.NouveauTour();
    PrepareIndex(ctx, m);
    VoisinsRapides voisins{etat, ctx, R};
    PlaceEnfants(etat, R, ctx.LiensPage, m, voisins);
    R->Traite = true;
}

void SubdiviseVerifie(EtatPartage& etat, TLiensPage& T, std::vector<std::int32_t>& candidats, Generateur& gen,
                      TRectMosaique* R) {
    if (DevientFeuille(R)) return;
    const std::int32_t m = RassembleVerifie(etat.Liens, T, R);
    if (m <= 1) return FeuilleSansEnfants(R);
    OrdonneVerifie(T, candidats, gen, m);
    VoisinsVerifies voisins{etat, T, R};
    PlaceEnfants(etat, R, T, m, voisins);
    R->Traite = true;
}

// A new mosaic holding the root alone: the previous records go before the
// root is made, since one arena holds the mosaic.
TRectMosaique* NouvelleRacine(EtatPartage& etat) {
    etat.StockRectangles.Vide();
    etat.Rectangles = nullptr;
    TRectMosaique* racine = etat.StockRectangles.Nouveau();
    racine->Noeud = PageRacine;
    racine->X1 = 1;
    racine->X2 = Cote;
    racine->Y1 = 1;
    racine->Y2 = Cote;
    Enregistre(etat, racine);
    return racine;
}

}  // namespace

double ForceVoisin(const TRectMosaique* tete, const TLiensPage& T, const TRectMosaique* R, int X, int Y) {
    const std::int32_t trouve = PageVoisine(tete, R, X, Y);
    if (trouve == 0) return 0.0;
    double force = 0.0;
    const std::int32_t m = Trunc32(T(0, 1));
    for (std::int32_t i = 1; i <= m; ++i)
        if (Eq(T(i, 2), double(trouve))) force = T(i, 3);  // the last match wins
    return force;
}

void Subdivise(EtatPartage& etat, Generateur& gen, TRectMosaique* R) {
    auto ctx = std::make_unique<ContexteMosaique>();
    ctx->ExamineLiens(etat);
    SubdiviseDans(etat, *ctx, gen, R);
}

void ConstruitMosaique(EtatPartage& etat, Generateur& gen) {
    TRectMosaique* racine = NouvelleRacine(etat);
    auto ctx = std::make_unique<ContexteMosaique>();
    ctx->ExamineLiens(etat);
    ctx->Ordre.push_back(racine);
    SubdiviseDans(etat, *ctx, gen, racine);

    // The oldest record not yet divided, found from the registration order
    // rather than by walking the unprocessed run from the head.
    while (etat.Rectangles != nullptr && !etat.Rectangles->Traite) {
        while (ctx->Ordre[ctx->Prochain]->Traite) ++ctx->Prochain;
        SubdiviseDans(etat, *ctx, gen, ctx->Ordre[ctx->Prochain]);
    }
}

void ConstruitMosaiqueVerifie(EtatPartage& etat, Generateur& gen) {
    TRectMosaique* racine = NouvelleRacine(etat);
    auto T = std::make_unique<TLiensPage>();
    std::vector<std::int32_t> candidats;
    SubdiviseVerifie(etat, *T, candidats, gen, racine);

    // New records are registered at the head, so the list is a run of
    // unprocessed records, newest first, then the processed ones: the last of
    // that run is the oldest not yet divided, and the rectangles are divided
    // breadth first, in the order they were made.
    while (etat.Rectangles != nullptr && !etat.Rectangles->Traite) {
        TRectMosaique* p = etat.Rectangles;
        while (p->Suivant != nullptr && !p->Suivant->Traite) p = p->Suivant;
        SubdiviseVerifie(etat, *T, candidats, gen, p);
    }
}

}  // namespace sm
