// Writes Paradox 7 tables: a 2 KB-aligned header, then a chain of full data
// blocks in file order. Every value is checked and encoded before the file is
// opened, so a refused table leaves whatever was at the path untouched.
#include "tables/EcritureParadox.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>

#include "base/Erreurs.h"
#include "tables/PageCode.h"

namespace sm {
namespace {

constexpr std::size_t kDebutChamps = 0x78;       // field descriptors in a version 4+ header
constexpr std::size_t kLongueurNomTable = 261;   // fixed table-name area of a version 7 header
constexpr std::size_t kEnteteBloc = 6;           // next, previous, offset of the last record
constexpr int kLongueurNomChampMax = 25;

[[noreturn]] void Echec(const std::string& chemin, const std::string& quoi) {
    throw DatabaseError("Cannot write Paradox table '" + chemin + "': " + quoi);
}

void Pose16(std::vector<std::uint8_t>& b, std::size_t pos, std::uint32_t v) {
    b[pos] = static_cast<std::uint8_t>(v & 0xFF);
    b[pos + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void Pose32(std::vector<std::uint8_t>& b, std::size_t pos, std::uint32_t v) {
    Pose16(b, pos, v & 0xFFFF);
    Pose16(b, pos + 2, v >> 16);
}

// Numbers are stored big-endian with the sign bit flipped, so that their bytes
// sort as the values do; all-zero bytes mean NULL.
void EncodeEntier(std::uint8_t* dest, std::int32_t v, int octets) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    if (octets == 2) u = (u & 0xFFFF) ^ 0x8000;
    else u ^= 0x80000000u;
    for (int i = 0; i < octets; ++i) dest[i] = static_cast<std::uint8_t>(u >> (8 * (octets - 1 - i)));
}
void EncodeReel(std::uint8_t* dest, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    if (u >> 63) u = ~u;  // negative: every bit inverted
    else u |= std::uint64_t{1} << 63;
    for (int i = 0; i < 8; ++i) dest[i] = static_cast<std::uint8_t>(u >> (8 * (7 - i)));
}

struct Champ {
    std::uint8_t code;
    int taille;
};

Champ Decrit(const std::string& chemin, const DefChamp& d) {
    switch (d.Type) {
        case 'I': return {0x04, 4};
        case 'S': return {0x03, 2};
        case 'N': return {0x06, 8};
        case 'A':
            if (d.Taille < 1 || d.Taille > 255)
                Echec(chemin, "Alpha field '" + d.Nom + "' must be 1 to 255 bytes long, not " + std::to_string(d.Taille));
            return {0x01, d.Taille};
        default:
            Echec(chemin, "field '" + d.Nom + "' has unknown type '" + std::string(1, d.Type) + "'");
    }
}

// The integer a value stands for, when it is a whole number within [min, max].
std::optional<std::int32_t> Entier(const ValeurChamp& v, std::int32_t min, std::int32_t max) {
    if (auto* i = std::get_if<std::int32_t>(&v)) {
        if (*i >= min && *i <= max) return *i;
        return std::nullopt;
    }
    if (auto* r = std::get_if<double>(&v)) {
        if (std::isfinite(*r) && std::trunc(*r) == *r && *r >= min && *r <= max) return static_cast<std::int32_t>(*r);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

void EcritTableParadox(const std::string& chemin, const std::vector<DefChamp>& champs,
                       const std::vector<Enregistrement>& enregistrements, int codePage) {
    if (champs.empty()) Echec(chemin, "a table needs at least one field");
    if (champs.size() > 255) Echec(chemin, "a table holds at most 255 fields");
    if (codePage <= 0 || codePage > 0xFFFF) Echec(chemin, "invalid code page " + std::to_string(codePage));
    pagecode::Conversion versPage(pagecode::NomIconv(codePage).c_str(), "UTF-8");
    if (!versPage.Valide()) Echec(chemin, "code page " + std::to_string(codePage) + " is not supported");

    // Field list.
    std::vector<Champ> desc;
    std::vector<std::string> nomsStockes;
    std::set<std::string> dejaVus;
    std::size_t tailleEnreg = 0;
    for (const DefChamp& d : champs) {
        if (d.Nom.empty()) Echec(chemin, "a field name is empty");
        auto nom = versPage.Convertit(d.Nom, std::nullopt);
        if (!nom || nom->find('\0') != std::string::npos)
            Echec(chemin, "field name '" + d.Nom + "' cannot be written in code page " + std::to_string(codePage));
        if (nom->size() > kLongueurNomChampMax)
            Echec(chemin, "field name '" + d.Nom + "' is longer than 25 characters");
        if (!dejaVus.insert(pagecode::EnMinuscules(d.Nom)).second) Echec(chemin, "field '" + d.Nom + "' appears twice");
        desc.push_back(Decrit(chemin, d));
        nomsStockes.push_back(*nom);
        tailleEnreg += static_cast<std::size_t>(desc.back().taille);
    }

    // Smallest block size a record fits in.
    std::size_t tailleBloc = 0;
    int kilos = 0;
    for (int k : {2, 4, 8, 16, 32}) {
        if (tailleEnreg + kEnteteBloc <= static_cast<std::size_t>(k) * 1024) {
            kilos = k;
            tailleBloc = static_cast<std::size_t>(k) * 1024;
            break;
        }
    }
    if (kilos == 0) Echec(chemin, "records of " + std::to_string(tailleEnreg) + " bytes do not fit in a data block");
    const std::size_t parBloc = (tailleBloc - kEnteteBloc) / tailleEnreg;
    const std::size_t nBlocs = (enregistrements.size() + parBloc - 1) / parBloc;
    if (nBlocs > 0xFFFF) Echec(chemin, "too many records for one table");

    // Header: descriptors, two unused pointer areas, the table name, the field
    // names, the field numbers and the sort order's name.
    std::string nomTable = chemin.substr(chemin.find_last_of('/') + 1);
    if (nomTable.size() >= kLongueurNomTable) nomTable.resize(kLongueurNomTable - 1);
    std::size_t finEntete = kDebutChamps + 2 * desc.size() + 4 + 4 * desc.size() + kLongueurNomTable;
    for (const std::string& n : nomsStockes) finEntete += n.size() + 1;
    finEntete += 2 * desc.size() + sizeof "ascii";
    const std::size_t tailleEntete = (finEntete + 0x7FF) / 0x800 * 0x800;

    std::vector<std::uint8_t> f(tailleEntete + nBlocs * tailleBloc, 0);
    Pose16(f, 0x00, static_cast<std::uint32_t>(tailleEnreg));
    Pose16(f, 0x02, static_cast<std::uint32_t>(tailleEntete));
    f[0x04] = 2;  // data file without a primary key
    f[0x05] = static_cast<std::uint8_t>(kilos);
    Pose32(f, 0x06, static_cast<std::uint32_t>(enregistrements.size()));
    Pose16(f, 0x0A, static_cast<std::uint32_t>(nBlocs));  // blocks in use
    Pose16(f, 0x0C, static_cast<std::uint32_t>(nBlocs));  // blocks in the file
    Pose16(f, 0x0E, nBlocs ? 1 : 0);                       // first block of the chain
    Pose16(f, 0x10, static_cast<std::uint32_t>(nBlocs));  // last block of the chain
    Pose16(f, 0x21, static_cast<std::uint32_t>(desc.size()));
    f[0x39] = 12;  // version 7
    Pose16(f, 0x3A, static_cast<std::uint32_t>(nBlocs));
    f[0x3E] = 0x1F;
    f[0x3F] = 0x0F;
    f[0x56] = 0x20;
    Pose16(f, 0x58, 0x010C);
    Pose16(f, 0x5A, 0x010C);
    Pose16(f, 0x64, static_cast<std::uint32_t>(desc.size() + 1));
    Pose16(f, 0x6A, static_cast<std::uint32_t>(codePage));
    Pose16(f, 0x6C, 0x0101);
    std::size_t pos = kDebutChamps;
    for (const Champ& c : desc) {
        f[pos++] = c.code;
        f[pos++] = static_cast<std::uint8_t>(c.taille);
    }
    pos += 4 + 4 * desc.size();
    std::memcpy(&f[pos], nomTable.data(), nomTable.size());
    pos += kLongueurNomTable;
    for (const std::string& n : nomsStockes) {
        std::memcpy(&f[pos], n.data(), n.size());
        pos += n.size() + 1;
    }
    for (std::size_t i = 0; i < desc.size(); ++i, pos += 2) Pose16(f, pos, static_cast<std::uint32_t>(i + 1));
    std::memcpy(&f[pos], "ascii", 5);

    // Data blocks, each full but the last.
    for (std::size_t b = 0; b < nBlocs; ++b) {
        const std::size_t debut = tailleEntete + b * tailleBloc;
        const std::size_t premier = b * parBloc;
        const std::size_t n = std::min(parBloc, enregistrements.size() - premier);
        Pose16(f, debut, b + 1 < nBlocs ? static_cast<std::uint32_t>(b + 2) : 0);
        Pose16(f, debut + 2, static_cast<std::uint32_t>(b));
        Pose16(f, debut + 4, static_cast<std::uint32_t>((n - 1) * tailleEnreg));
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t numero = premier + k;
            const Enregistrement& e = enregistrements[numero];
            const std::string ou = "record " + std::to_string(numero + 1);
            if (e.size() != desc.size())
                Echec(chemin, ou + " has " + std::to_string(e.size()) + " values for " + std::to_string(desc.size()) + " fields");
            std::uint8_t* dest = &f[debut + kEnteteBloc + k * tailleEnreg];
            for (std::size_t c = 0; c < desc.size(); ++c) {
                const ValeurChamp& v = e[c];
                const std::string quoi = ou + ", field '" + champs[c].Nom + "': ";
                if (!std::holds_alternative<std::monostate>(v)) {
                    switch (desc[c].code) {
                        case 0x04: {
                            // The lowest value would be stored as all-zero bytes, which reads as NULL.
                            auto i = Entier(v, std::numeric_limits<std::int32_t>::min() + 1,
                                            std::numeric_limits<std::int32_t>::max());
                            if (!i) Echec(chemin, quoi + "not a Long Integer (-2147483647 to 2147483647)");
                            EncodeEntier(dest, *i, 4);
                            break;
                        }
                        case 0x03: {
                            auto i = Entier(v, -32767, 32767);
                            if (!i) Echec(chemin, quoi + "not a Short (-32767 to 32767)");
                            EncodeEntier(dest, *i, 2);
                            break;
                        }
                        case 0x06: {
                            double r;
                            if (auto* i = std::get_if<std::int32_t>(&v)) r = *i;
                            else if (auto* d = std::get_if<double>(&v)) r = *d;
                            else Echec(chemin, quoi + "text given for a Number field");
                            if (!std::isfinite(r)) Echec(chemin, quoi + "a Number must be finite");
                            EncodeReel(dest, r);
                            break;
                        }
                        default: {
                            auto* s = std::get_if<std::string>(&v);
                            if (!s) Echec(chemin, quoi + "a number given for an Alpha field");
                            auto t = versPage.Convertit(*s, std::nullopt);
                            if (!t || t->find('\0') != std::string::npos)
                                Echec(chemin, quoi + "text cannot be written in code page " + std::to_string(codePage));
                            if (t->size() > static_cast<std::size_t>(desc[c].taille))
                                Echec(chemin, quoi + "text of " + std::to_string(t->size()) + " bytes is longer than the field (" +
                                                  std::to_string(desc[c].taille) + ")");
                            std::memcpy(dest, t->data(), t->size());
                        }
                    }
                }
                dest += desc[c].taille;
            }
        }
    }

    std::ofstream sortie(chemin, std::ios::binary | std::ios::trunc);
    if (!sortie) Echec(chemin, std::strerror(errno));
    sortie.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    sortie.close();
    if (!sortie) Echec(chemin, "write failed");
}

}  // namespace sm
