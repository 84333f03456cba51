#include "CasExtremes.h"

#include <cstring>
#include <stdexcept>

#include "tests/support/ContenuFichiers.h"

namespace sm::test {

const std::vector<std::string>& EtapesDansLOrdre() {
    static const std::vector<std::string> e = {"load", "mosaic", "contours", "smoothing", "zones"};
    return e;
}

namespace {

// How a Paradox Number field stores a double: big-endian, with the sign bit
// set for a positive value and every bit inverted for a negative one.
std::string OctetsNumber(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    u = (u >> 63) ? ~u : (u | (std::uint64_t{1} << 63));
    std::string o(8, '\0');
    for (int i = 7; i >= 0; --i, u >>= 8) o[std::size_t(i)] = char(u & 0xFF);
    return o;
}

// How a Long Integer field stores a value: big-endian with the sign bit
// flipped, so -2147483648 is four zero bytes, the NULL pattern.
std::string OctetsLong(std::int32_t v) {
    std::uint32_t u = std::uint32_t(v) ^ 0x80000000u;
    std::string o(4, '\0');
    for (int i = 3; i >= 0; --i, u >>= 8) o[std::size_t(i)] = char(u & 0xFF);
    return o;
}

// Replaces the one occurrence of `motif` in the file; a motif found zero
// times or more than once is a fault of the test itself.
void RemplaceOctets(const fs::path& chemin, const std::string& motif, const std::string& remplacement) {
    if (motif.size() != remplacement.size()) throw std::logic_error("a patch keeps the file's size");
    std::string o = LitFichier(chemin);
    const auto k = o.find(motif);
    if (k == std::string::npos || o.find(motif, k + 1) != std::string::npos)
        throw std::logic_error("placeholder not found exactly once in " + chemin.string());
    o.replace(k, motif.size(), remplacement);
    EcritFichier(chemin, o);
}

// Values that the tests write and then patch; each appears once in a table.
constexpr double ReelTemoin = 424242.4242;
constexpr std::int32_t EntierTemoin = 1234567;

const std::string Invalide = "Invalid floating point operation";
const std::string Depassement = "Floating point overflow";
const std::string ParZero = "Floating point division by zero";
const std::string HorsBornes = "Range check error";

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();
const double Infini = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<Enregistrement> NoeudsDeBase(const std::string& url7) {
    std::vector<Enregistrement> n;
    for (int k : {3, 5, 7, 9, 11, 16})
        n.push_back({std::int32_t(k), k == 7 ? url7 : "http://site.example/p" + std::to_string(k)});
    return n;
}

std::vector<Enregistrement> LiensDeBase(ValeurChamp force7, ValeurChamp page7) {
    return {{std::int32_t(16), std::int32_t(3), 3.0},
            {std::int32_t(16), std::int32_t(5), 2.0},
            {std::int32_t(16), page7, force7},
            {std::int32_t(3), std::int32_t(9), 2.0},
            {std::int32_t(3), std::int32_t(11), 1.0}};
}

// Link 3's strength as raw bytes: a value the writer will not store itself.
std::function<void(const fs::path&)> ForceBrute(double force) {
    return [force](const fs::path& d) {
        EcritSiteDeBase(d, ReelTemoin);
        RemplaceOctets(d / "tablelien.DB", OctetsNumber(ReelTemoin), OctetsNumber(force));
    };
}

// The link table with Index_URL_liee as a Number field; link 3 goes to `page`.
std::function<void(const fs::path&)> PageReelle(double page, bool brute = false) {
    return [page, brute](const fs::path& d) {
        std::vector<Enregistrement> liens = LiensDeBase(1.0, brute ? ReelTemoin : page);
        for (auto& l : liens)
            if (auto* i = std::get_if<std::int32_t>(&l[1])) l[1] = double(*i);
        EcritLiens(d, liens, {{"Index_URL", 'I'}, {"Index_URL_liee", 'N'}, {"Force_lien", 'N'}});
        EcritNoeuds(d, NoeudsDeBase("http://site.example/p7"));
        if (brute) RemplaceOctets(d / "tablelien.DB", OctetsNumber(ReelTemoin), OctetsNumber(page));
    };
}

// The node table with one more record, for page `index`; an index given as
// the NULL pattern is written through a placeholder.
std::function<void(const fs::path&)> NoeudEnPlus(std::int32_t index) {
    return [index](const fs::path& d) {
        EcritLiens(d, LiensDeBase(1.0, std::int32_t(7)));
        std::vector<Enregistrement> n = NoeudsDeBase("http://site.example/p7");
        const bool nul = index == Int32Min;
        n.push_back({nul ? EntierTemoin : index, std::string("http://site.example/extra")});
        EcritNoeuds(d, n);
        if (nul) RemplaceOctets(d / "tablenoeuds.DB", OctetsLong(EntierTemoin), OctetsLong(Int32Min));
    };
}

// Page 7's URL written as given, then `motif` in it patched to `octets`.
std::function<void(const fs::path&)> UrlPatchee(const std::string& motif, const std::string& octets) {
    return [motif, octets](const fs::path& d) {
        EcritSiteDeBase(d, 1.0, std::int32_t(7), {}, "http://site.example/" + motif);
        RemplaceOctets(d / "tablenoeuds.DB", motif, octets);
    };
}

std::vector<CasExtreme> Construit() {
    std::vector<CasExtreme> c;
    auto complet = [&](std::string nom, std::function<void(const fs::path&)> ecrit, std::optional<std::int32_t> g11,
                       std::vector<std::pair<int, std::string>> urls = {}, std::optional<double> max = {}) {
        c.push_back({std::move(nom), std::move(ecrit), "", "", g11, std::move(urls), max});
    };
    auto echec = [&](std::string nom, std::function<void(const fs::path&)> ecrit, std::string etape,
                     std::string message) {
        c.push_back({std::move(nom), std::move(ecrit), std::move(etape), std::move(message), {}, {}, {}});
    };

    // The unchanged site: every stage completes.
    complet("SiteDeBase", [](const fs::path& d) { EcritSiteDeBase(d); }, 7, {{7, "http://site.example/p7"}});

    // ---- strengths on link 3 (16 -> 7), the root's weakest row -------------

    // Ordering the root's rows compares the strengths; a NaN in a comparison
    // is an invalid operation.
    echec("ForceNaN", ForceBrute(NaN), "mosaic", Invalide);
    // +inf sorts first and the total is +inf: the first share is inf x 49 / inf.
    echec("ForcePlusInfini", ForceBrute(Infini), "mosaic", Invalide);
    // -inf sorts last and the total is -inf: pages 3 and 5 get a share of
    // -0 (one line each) and the last share is -inf x 48 / -inf.
    echec("ForceMoinsInfini", ForceBrute(-Infini), "mosaic", Invalide);
    // 1e308 sorts first: 1e308 x 49 is beyond the largest double.
    echec("ForcePlus1e308", ForceBrute(1e308), "mosaic", Depassement);
    // -1e308 sorts last; the total is -1e308, pages 3 and 5 get one line each,
    // and the last share starts with -1e308 x 48.
    echec("ForceMoins1e308", ForceBrute(-1e308), "mosaic", Depassement);
    // -0 is a strength of 0: it sorts last and page 5, before it, takes all
    // that is left (share 2 / 2), so it is never reached. Page 7 gets no
    // rectangle and page 5 takes columns 1..20.
    complet("ForceMoinsZero", ForceBrute(-0.0), 5);
    // The smallest denormal: the total 3 + 2 + 5e-324 rounds to 5, and as
    // with -0 page 5 takes all that is left.
    complet("ForceDenormale", ForceBrute(5e-324), 5);
    // A negative strength that brings the root's total to 0: the first share
    // is 147 / 0.
    echec("ForceNegativeTotalNul", [](const fs::path& d) { EcritSiteDeBase(d, -5.0); }, "mosaic", ParZero);
    // -1 gives a total of 1 once page 3 is placed, so page 5's share is
    // 2 x 49 / 1 = 98 rows: its band runs from row -48 to 50, off the grid,
    // and the build stops on it as the raster would on Grille[1, -48].
    echec("ForceNegativeHorsGrille", [](const fs::path& d) { EcritSiteDeBase(d, -1.0); }, "mosaic", HorsBornes);

    // ---- huge strengths on a border ------------------------------------------
    // A link 7 -> 5 of strength s >> 3: each of the two pages hands its whole
    // rectangle to the other, which hands it back, and that repeat of an
    // ancestor is a leaf, so the layout stays that of the base site and the
    // border between rows 16 and 17 (columns 1..25) carries s.

    // 1e300 passes every stage: s x 255 / Max stays finite, the spread of
    // sources up to 5e299 stays far below overflow, and the smoothed field is
    // rescaled to -100..100.
    complet("Force1e300SurUneFrontiere",
            [](const fs::path& d) { EcritSiteDeBase(d, 1.0, std::int32_t(7), {{std::int32_t(7), std::int32_t(5), 1e300}}); },
            7, {}, 1e300);
    // 1e306: the contour picture computes 1e306 x 255 before dividing by Max.
    echec("Force1e306SurUneFrontiere",
          [](const fs::path& d) { EcritSiteDeBase(d, 1.0, std::int32_t(7), {{std::int32_t(7), std::int32_t(5), 1e306}}); },
          "contours", Depassement);

    // ---- page indices at the 32-bit limits ---------------------------------------
    // Link 3 going to another page index: that page has one working row, stays
    // a leaf where page 7 was, and cell (1, 1) holds its index. Nothing adds to
    // or negates a page index, and indices outside 0..100 are compared, never
    // used to index a table, until the inspector looks one up.
    complet("LienVersInt32Max", [](const fs::path& d) { EcritSiteDeBase(d, 1.0, Int32Max); }, Int32Max);
    complet("LienVersMoinsInt32Max", [](const fs::path& d) { EcritSiteDeBase(d, 1.0, Int32Min + 1); }, Int32Min + 1);
    // -2147483648 is the NULL pattern of a Long Integer: it reads as 0. Page 0
    // takes page 7's place.
    complet("LienVersInt32MinLuCommeNul",
            [](const fs::path& d) {
                EcritSiteDeBase(d, 1.0, EntierTemoin);
                RemplaceOctets(d / "tablelien.DB", OctetsLong(EntierTemoin), OctetsLong(Int32Min));
            },
            0);
    // In a Number field the index is a real, truncated into a 32-bit integer
    // by the load: -2147483648 fits, 2^53 + 1 (stored as 2^53) does not, and
    // 1e300 or NaN has no integer at all.
    complet("PageReelleInt32Min", PageReelle(-2147483648.0), Int32Min);
    echec("PageReelle2p53Plus1", PageReelle(9007199254740993.0), "load", HorsBornes);
    echec("PageReelle1e300", PageReelle(1e300), "load", Invalide);
    echec("PageReelleNaN", PageReelle(NaN, true), "load", Invalide);
    // The node table indexes URLs with Index_URL: outside 0..100 is a range
    // error; the NULL pattern reads as 0, whose URL step 8 of the load replaces
    // with the highest index.
    echec("NoeudInt32Max", NoeudEnPlus(Int32Max), "load", HorsBornes);
    echec("NoeudMoinsInt32Max", NoeudEnPlus(Int32Min + 1), "load", HorsBornes);
    complet("NoeudInt32MinLuCommeNul", NoeudEnPlus(Int32Min), 7, {{0, "16"}, {7, "http://site.example/p7"}});

    // ---- fields missing or of the wrong type -----------------------------------
    echec("UrlAbsente",
          [](const fs::path& d) {
              EcritLiens(d, LiensDeBase(1.0, std::int32_t(7)));
              EcritNoeuds(d, {{std::int32_t(7)}}, {{"Index_URL", 'I'}});
          },
          "load", "Field 'URL' not found");
    echec("UrlEnNombre",
          [](const fs::path& d) {
              EcritLiens(d, LiensDeBase(1.0, std::int32_t(7)));
              EcritNoeuds(d, {{std::int32_t(7), 7.0}}, {{"Index_URL", 'I'}, {"URL", 'N'}});
          },
          "load", "Field 'URL' of table '{dir}/tablenoeuds.DB' is of type Number and cannot be read as text");
    echec("IndexDeNoeudEnTexte",
          [](const fs::path& d) {
              EcritLiens(d, LiensDeBase(1.0, std::int32_t(7)));
              EcritNoeuds(d, {{std::string("7"), std::string("http://site.example/p7")}},
                          {{"Index_URL", 'A', 10}, {"URL", 'A', 255}});
          },
          "load", "Field 'Index_URL' of table '{dir}/tablenoeuds.DB' is of type Alpha and cannot be read as an integer");
    echec("ForceEnTexte",
          [](const fs::path& d) {
              EcritLiens(d, {{std::int32_t(16), std::int32_t(3), std::string("3")}},
                         {{"Index_URL", 'I'}, {"Index_URL_liee", 'I'}, {"Force_lien", 'A', 10}});
              EcritNoeuds(d, NoeudsDeBase("http://site.example/p7"));
          },
          "load", "Field 'Force_lien' of table '{dir}/tablelien.DB' is of type Alpha and cannot be read as a number");

    // ---- URL texts ------------------------------------------------------------------
    // An Alpha field holds at most 255 bytes; in code page 1252 each 'é' is one
    // byte there and two in the UTF-8 the load gives back.
    const std::string longue = "http://site.example/" + [] {
        std::string s;
        for (int k = 0; k < 235; ++k) s += "\xC3\xA9";
        return s;
    }();
    complet("Url255Octets", [longue](const fs::path& d) { EcritSiteDeBase(d, 1.0, std::int32_t(7), {}, longue); }, 7,
            {{7, longue}});
    const std::string controles = "http://site.example/a\x01\tb\r\nc\x1b[31m\x7f";
    complet("UrlCaracteresDeControle",
            [controles](const fs::path& d) { EcritSiteDeBase(d, 1.0, std::int32_t(7), {}, controles); }, 7,
            {{7, controles}});
    // Bytes that code page 1252 leaves undefined come back as U+FFFD.
    complet("UrlOctetsSansCaractere", UrlPatchee("ZZZZZ", "\x81\x8D\x8F\x90\x9D"), 7,
            {{7, "http://site.example/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}});
    // Text ends at the first NUL of the field; the bytes after it are padding.
    complet("UrlAvecNul", UrlPatchee("ZZZZZ", std::string("Z\0ZZZ", 5)), 7, {{7, "http://site.example/Z"}});
    const std::string balises = "<b>x</b><script>alert(1)</script>&amp;%s%n";
    complet("UrlBalises", [balises](const fs::path& d) { EcritSiteDeBase(d, 1.0, std::int32_t(7), {}, balises); }, 7,
            {{7, balises}});
    return c;
}

}  // namespace

void EcritSiteDeBase(const fs::path& dossier, ValeurChamp force7, ValeurChamp page7,
                     const std::vector<Enregistrement>& autres, const std::string& url7) {
    std::vector<Enregistrement> liens = LiensDeBase(force7, page7);
    liens.insert(liens.end(), autres.begin(), autres.end());
    EcritLiens(dossier, liens);
    EcritNoeuds(dossier, NoeudsDeBase(url7));
}

const std::vector<CasExtreme>& CasExtremes() {
    static const std::vector<CasExtreme> c = Construit();
    return c;
}

}  // namespace sm::test
