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

namespace sm {

namespace {

constexpr std::int32_t PageRacine = 16;
constexpr std::int32_t Cote = 50;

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

        // Only a whole value in the 32-bit range can equal a node index.
        auto page = [](double v, std::int32_t& p) {
            if (!(v >= -2147483648.0 && v <= 2147483647.0 && v == std::trunc(v))) return false;
            p = std::int32_t(v);
            return true;
        };
        LignesParPage.clear();
        for (std::int32_t i = 1; i <= n; ++i) {
            const double source = L[TL::Brut(i, 1)], cible = L[TL::Brut(i, 2)], force = L[TL::Brut(i, 3)];
            std::int32_t p;
            if (page(source, p)) LignesParPage.push_back({p, i, cible, force});
            // A link from a page to itself gives one row only.
            if (cible != source && page(cible, p)) LignesParPage.push_back({p, i, source, force});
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
    std::array<const TRectMosaique*, 2500> Proprietaire{};
    std::array<std::uint32_t, 2500> Marque{};
    std::uint32_t Tour = 0;

    void NouveauTour() {
        if (++Tour == 0) {
            Marque.fill(0);
            MarqueDirecte.fill(0);
            Tour = 1;
        }
    }
    static std::size_t Case(std::int32_t x, std::int32_t y) { return std::size_t((y - 1) * 50 + (x - 1)); }
    void Peins(const TRectMosaique* N) {
        for (std::int32_t y = std::max(N->Y1, 1); y <= std::min(N->Y2, 50); ++y)
            for (std::int32_t x = std::max(N->X1, 1); x <= std::min(N->X2, 50); ++x) {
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
std::int32_t PageVoisine(const EtatPartage& etat, const TRectMosaique* R, std::int32_t X, std::int32_t Y) {
    std::int32_t meilleure = 5000;
    std::int32_t trouve = 0;
    const TRectMosaique* p = etat.Rectangles;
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
        const double page = T(i, 2);
        // A node index is a 32-bit integer: only a whole value in that range
        // can ever compare equal to one. Later rows overwrite earlier ones.
        if (page >= 0.0 && page < double(ContexteMosaique::PagesDirectes)) {
            if (page != std::trunc(page)) continue;
            const auto k = std::size_t(page);
            ctx.ForceDirecte[k] = T(i, 3);
            ctx.MarqueDirecte[k] = ctx.Tour;
        } else if (page >= -2147483648.0 && page <= 2147483647.0 && page == std::trunc(page)) {
            ctx.Index.push_back({std::int32_t(page), i, T(i, 3)});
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

void Enregistre(EtatPartage& etat, ContexteMosaique& ctx, TRectMosaique* N) {
    N->Suivant = etat.Rectangles;
    etat.Rectangles = N;
    ctx.Ordre.push_back(N);
}

// The working rows of R's page, one per link touching it, in Liens order.
std::int32_t RassembleVerifie(const EtatPartage& etat, ContexteMosaique& ctx, const TRectMosaique* R) {
    TLiensPage& T = ctx.LiensPage;
    const double page = double(R->Noeud);
    const std::int32_t n = Trunc32(etat.Liens(0, 1));
    std::int32_t m = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const double source = etat.Liens(i, 1);
        const double cible = etat.Liens(i, 2);
        const bool depuis = Eq(source, page);
        if (depuis) {
            m = Add32(m, 1);
            T(m, 1) = page;
            T(m, 2) = cible;
            T(m, 3) = etat.Liens(i, 3);
        }
        if (Eq(cible, page) && !depuis) {
            m = Add32(m, 1);
            T(m, 1) = page;
            T(m, 2) = source;
            T(m, 3) = etat.Liens(i, 3);
        }
    }
    T(0, 1) = double(m);
    return m;
}

// The same gathering from the per-page list, for a Liens that ExamineLiens
// found sound: at most 1000 links, so at most 1000 working rows.
std::int32_t Rassemble(const EtatPartage& etat, ContexteMosaique& ctx, const TRectMosaique* R) {
    if (!ctx.LiensSurs) return RassembleVerifie(etat, ctx, R);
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
void OrdonneVerifie(ContexteMosaique& ctx, Generateur& gen, std::int32_t m) {
    TLiensPage& T = ctx.LiensPage;
    for (std::int32_t i = 1; i <= m - 1; ++i) {
        double plusForte = T(i, 3);
        for (std::int32_t j = i + 1; j <= m; ++j) {
            const double s = T(j, 3);
            if (Gt(s, plusForte)) plusForte = s;
        }
        ctx.Candidats.clear();
        for (std::int32_t j = i; j <= m; ++j)
            if (T(j, 3) == plusForte) ctx.Candidats.push_back(j);
        const std::int32_t k = std::int32_t(ctx.Candidats.size());
        const std::int32_t choisie = ctx.Candidats[std::size_t(gen.Tire(k))];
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
    if (!sur) return OrdonneVerifie(ctx, gen, m);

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

void SubdiviseDans(EtatPartage& etat, ContexteMosaique& ctx, Generateur& gen, TRectMosaique* R) {
    // Extents, not cell counts: a 2 by 2 rectangle has extents 1 and 1.
    if (Sub32(R->Y2, R->Y1) <= 1 && Sub32(R->X2, R->X1) <= 1) {
        R->Feuille = true;
        R->Traite = true;
        return;
    }
    if (RepeteUnAncetre(R)) {
        R->Feuille = true;
        R->Traite = true;
        return;
    }

    const std::int32_t m = Rassemble(etat, ctx, R);
    if (m <= 1) {
        // No children: the rectangle stays whole and its cells carry its page.
        R->Feuille = true;
        R->Traite = true;
        return;
    }

    Ordonne(ctx, gen, m);
    ctx.NouveauTour();
    PrepareIndex(ctx, m);

    TLiensPage& T = ctx.LiensPage;
    double total = 0.0;
    for (std::int32_t i = 1; i <= m; ++i) total = Add(total, T(i, 3));

    std::int32_t X1 = R->X1, X2 = R->X2, Y1 = R->Y1, Y2 = R->Y2;
    // Lines are walked with 64-bit counters so that a bound at the edge of the
    // 32-bit range cannot wrap; every value met lies between two 32-bit bounds.
    //
    // For R's first child the walk starts wherever the head is. For the later
    // ones it meets only R's earlier children, newest first, none of them
    // divided yet: the page found is that of the first of them containing the
    // cell (if its area is below 5000), which is the newest one painted over
    // the cell. Cells off the grid take the walk itself.
    bool premier = true;
    // Every registered rectangle lies on the grid (checked below as each is
    // placed), so a cell off the grid belongs to none and adds 0 to a score:
    // the walks skip such cells. Only a share outside 0..1 (negative
    // strengths) puts a cut line off the grid, and it would otherwise walk
    // billions of cells.
    auto Bas = [](std::int64_t a) { return std::max<std::int64_t>(a, 1); };
    auto Haut = [](std::int64_t b) { return std::min<std::int64_t>(b, Cote); };
    auto fv = [&](std::int64_t x, std::int64_t y) {
        const auto X = std::int32_t(x), Y = std::int32_t(y);
        if (premier || X < 1 || X > Cote || Y < 1 || Y > Cote) return ForceDeLaPage(ctx, PageVoisine(etat, R, X, Y));
        const TRectMosaique* p = ctx.ProprietaireDe(X, Y);
        if (p == nullptr) return 0.0;
        const std::int32_t aire = Mul32(Sub32(p->Y2, p->Y1), Sub32(p->X2, p->X1));
        return aire < 5000 ? ForceDeLaPage(ctx, p->Noeud) : 0.0;
    };

    for (std::int32_t i = 1; i <= m; ++i) {
        TRectMosaique* N = etat.StockRectangles.Nouveau();
        N->Noeud = Trunc32(T(i, 2));
        N->Frere = R->Fils;
        R->Fils = N;
        N->Parent = R;

        const double s = T(i, 3);
        const std::int32_t hauteur = Sub32(Y2, Y1);
        const std::int32_t largeur = Sub32(X2, X1);
        if (hauteur > largeur) {
            // A band of rows across the whole free width.
            const double q = Div(Mul(s, double(hauteur)), total);
            const std::int32_t A = Round32(Add(double(Y1), q));
            const std::int32_t B = Round32(Sub(double(Y2), q));

            double bas = 0.0;
            if (Sub32(Y1, 1) >= 1)
                for (std::int64_t x = Bas(X1); x <= Haut(X2); ++x) bas = Add(bas, fv(x, Y1 - 1));
            if (Sub32(X1, 1) >= 1)
                for (std::int64_t y = Bas(Y1); y <= Haut(A); ++y) bas = Add(bas, fv(X1 - 1, y));
            if (Add32(X2, 1) <= Cote)
                for (std::int64_t y = Bas(Y1); y <= Haut(A); ++y) bas = Add(bas, fv(X2 + 1, y));

            double haut = 0.0;
            if (Add32(Y2, 1) <= Cote)
                for (std::int64_t x = Bas(X1); x <= Haut(X2); ++x) haut = Add(haut, fv(x, Y2 + 1));
            if (Sub32(X1, 1) >= 1)
                for (std::int64_t y = Bas(B); y <= Haut(Y2); ++y) haut = Add(haut, fv(X1 - 1, y));
            if (Add32(X2, 1) <= Cote)
                for (std::int64_t y = Bas(B); y <= Haut(Y2); ++y) haut = Add(haut, fv(X2 + 1, y));

            N->X1 = X1;
            N->X2 = X2;
            // Strict: equal scores send the child to the bottom.
            if (Gt(bas, haut)) {
                N->Y1 = Y1;
                N->Y2 = A;
                Y1 = Add32(A, 1);
            } else {
                N->Y1 = B;
                N->Y2 = Y2;
                Y2 = Sub32(B, 1);
            }
        } else {
            // Equal extents included: a band of columns across the whole free height.
            const double q = Div(Mul(s, double(largeur)), total);
            const std::int32_t A = Round32(Add(double(X1), q));
            const std::int32_t B = Round32(Sub(double(X2), q));

            double bas = 0.0;
            if (Sub32(X1, 1) >= 1)
                for (std::int64_t y = Bas(Y1); y <= Haut(Y2); ++y) bas = Add(bas, fv(X1 - 1, y));
            if (Sub32(Y1, 1) >= 1)
                for (std::int64_t x = Bas(X1); x <= Haut(A); ++x) bas = Add(bas, fv(x, Y1 - 1));
            if (Add32(Y2, 1) <= Cote)
                for (std::int64_t x = Bas(X1); x <= Haut(A); ++x) bas = Add(bas, fv(x, Y2 + 1));

            double haut = 0.0;
            if (Add32(X2, 1) <= Cote)
                for (std::int64_t y = Bas(Y1); y <= Haut(Y2); ++y) haut = Add(haut, fv(X2 + 1, y));
            if (Sub32(Y1, 1) >= 1)
                for (std::int64_t x = Bas(B); x <= Haut(X2); ++x) haut = Add(haut, fv(x, Y1 - 1));
            if (Add32(Y2, 1) <= Cote)
                for (std::int64_t x = Bas(B); x <= Haut(X2); ++x) haut = Add(haut, fv(x, Y2 + 1));

            N->Y1 = Y1;
            N->Y2 = Y2;
            // Strict: equal scores send the child to the right.
            if (Gt(bas, haut)) {
                N->X1 = X1;
                N->X2 = A;
                X1 = Add32(A, 1);
            } else {
                N->X1 = B;
                N->X2 = X2;
                X2 = Sub32(B, 1);
            }
        }

        // A rectangle is a piece of Grille: one placed off the grid stops the
        // build as the raster would stop on it.
        for (const std::int32_t borne : {N->X1, N->X2, N->Y1, N->Y2})
            if (borne < 1 || borne > Cote) throw RangeError();
        Enregistre(etat, ctx, N);
        ctx.Peins(N);
        premier = false;
        if (Y1 > Y2 || X1 > X2) break;
        total = Sub(total, s);
    }
    R->Traite = true;
}

}  // namespace

double ForceVoisin(const EtatPartage& etat, const TLiensPage& T, const TRectMosaique* R, int X, int Y) {
    const std::int32_t trouve = PageVoisine(etat, R, X, Y);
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
    // One arena holds the mosaic: the previous records go before the new root
    // is made, and the root starts the list alone.
    etat.StockRectangles.Vide();
    etat.Rectangles = nullptr;
    TRectMosaique* racine = etat.StockRectangles.Nouveau();
    racine->Noeud = PageRacine;
    racine->X1 = 1;
    racine->X2 = Cote;
    racine->Y1 = 1;
    racine->Y2 = Cote;

    auto ctx = std::make_unique<ContexteMosaique>();
    ctx->ExamineLiens(etat);
    Enregistre(etat, *ctx, racine);
    SubdiviseDans(etat, *ctx, gen, racine);

    while (etat.Rectangles != nullptr && !etat.Rectangles->Traite) {
        while (ctx->Ordre[ctx->Prochain]->Traite) ++ctx->Prochain;
        SubdiviseDans(etat, *ctx, gen, ctx->Ordre[ctx->Prochain]);
    }
}

}  // namespace sm
