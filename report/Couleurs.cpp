#include "report/Couleurs.h"

#include "data/EtatPartage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "data/Geometrie.h"

namespace sm::report {

namespace {

Rgb DepuisTsl(double teinte, double saturation, double luminosite) {
    const double c = (1.0 - std::fabs(2.0 * luminosite - 1.0)) * saturation;
    const double h = teinte / 60.0;
    const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    if (h < 1) r = c, g = x;
    else if (h < 2) r = x, g = c;
    else if (h < 3) g = c, b = x;
    else if (h < 4) g = x, b = c;
    else if (h < 5) r = x, b = c;
    else r = c, b = x;
    const double m = luminosite - c / 2.0;
    auto octet = [m](double v) { return std::uint8_t(std::lround(std::clamp(v + m, 0.0, 1.0) * 255.0)); };
    return Rgb{octet(r), octet(g), octet(b)};
}

struct Lab {
    double L, a, b;
};

// CIELAB, where a distance is close to the difference the eye sees.
Lab EnLab(Rgb c) {
    auto lineaire = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double r = lineaire(c.r), g = lineaire(c.g), b = lineaire(c.b);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return Lab{116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double Distance(const Lab& p, const Lab& q) {
    return std::sqrt((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

// n colours around the hue circle by the golden angle, so that colours near
// each other in the list are far apart, in three lightness and saturation steps.
std::vector<Rgb> Palette(std::size_t n) {
    static const double luminosites[] = {0.60, 0.45, 0.74};
    static const double saturations[] = {0.72, 0.55, 0.85};
    std::vector<Rgb> p;
    for (std::size_t k = 0; k < n; ++k)
        p.push_back(DepuisTsl(std::fmod(210.0 + 137.50776 * double(k), 360.0), saturations[(k / 3) % 3],
                              luminosites[k % 3]));
    return p;
}

}  // namespace

std::vector<Rgb> CouleursPages(const EtatPartage& etat, const std::vector<std::int32_t>& pages) {
    std::map<std::int32_t, std::size_t> rang;
    for (std::size_t k = 0; k < pages.size(); ++k) rang.emplace(pages[k], k);
    // Pages side by side somewhere on the grid.
    std::vector<std::set<std::size_t>> voisins(pages.size());
    auto relie = [&](std::int32_t a, std::int32_t b) {
        auto ia = rang.find(a), ib = rang.find(b);
        if (a == b || ia == rang.end() || ib == rang.end()) return;
        voisins[ia->second].insert(ib->second);
        voisins[ib->second].insert(ia->second);
    };
    for (int i = 1; i <= CoteGrille; ++i)
        for (int j = 1; j <= CoteGrille; ++j) {
            if (i < CoteGrille) relie(etat.Grille(i, j), etat.Grille(i + 1, j));
            if (j < CoteGrille) relie(etat.Grille(i, j), etat.Grille(i, j + 1));
        }

    const std::vector<Rgb> palette = Palette(pages.size());
    std::vector<Lab> labs;
    for (Rgb c : palette) labs.push_back(EnLab(c));
    std::vector<bool> prise(palette.size(), false);
    std::vector<std::size_t> choix(pages.size(), 0);
    std::vector<bool> colore(pages.size(), false);
    for (std::size_t k = 0; k < pages.size(); ++k) {
        // The free colour whose nearest coloured neighbour is farthest; with no
        // coloured neighbour, the first free one. Ties go to the earlier colour.
        std::size_t meilleure = palette.size();
        double ecart = -1.0;
        for (std::size_t c = 0; c < palette.size(); ++c) {
            if (prise[c]) continue;
            double proche = std::numeric_limits<double>::infinity();
            for (std::size_t v : voisins[k])
                if (colore[v]) proche = std::min(proche, Distance(labs[c], labs[choix[v]]));
            if (proche > ecart) {
                ecart = proche;
                meilleure = c;
            }
            if (std::isinf(proche)) break;
        }
        choix[k] = meilleure;
        prise[meilleure] = true;
        colore[k] = true;
    }
    std::vector<Rgb> resultat;
    for (std::size_t k = 0; k < pages.size(); ++k) resultat.push_back(palette[choix[k]]);
    return resultat;
}

Bitmap MosaiqueCouleurs(const EtatPartage& etat, const std::vector<std::int32_t>& pages,
                        const std::vector<Rgb>& couleurs, int pixels) {
    std::map<std::int32_t, Rgb> couleurDe;
    for (std::size_t k = 0; k < pages.size() && k < couleurs.size(); ++k) couleurDe[pages[k]] = couleurs[k];
    auto couleur = [&](int i, int j) {
        auto it = couleurDe.find(etat.Grille(i, j));
        return it == couleurDe.end() ? Rgb{128, 128, 128} : it->second;
    };
    auto sombre = [](Rgb c) {
        return Rgb{std::uint8_t(c.r * 45 / 100), std::uint8_t(c.g * 45 / 100), std::uint8_t(c.b * 45 / 100)};
    };
    Bitmap image(CoteGrille * pixels, CoteGrille * pixels);
    for (int j = 1; j <= CoteGrille; ++j)
        for (int i = 1; i <= CoteGrille; ++i) {
            const Rgb c = couleur(i, j);
            const std::int32_t page = etat.Grille(i, j);
            // A line on the right and bottom edges of a cell where another page begins.
            const bool droite = pixels >= 4 && i < CoteGrille && etat.Grille(i + 1, j) != page;
            const bool bas = pixels >= 4 && j < CoteGrille && etat.Grille(i, j + 1) != page;
            for (int y = 0; y < pixels; ++y)
                for (int x = 0; x < pixels; ++x) {
                    const bool trait = (droite && x == pixels - 1) || (bas && y == pixels - 1);
                    image.SetPixel((i - 1) * pixels + x, (j - 1) * pixels + y, trait ? sombre(c) : c);
                }
        }
    return image;
}

}  // namespace sm::report
