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
#include <optional>
#include <set>

#include "base/Erreurs.h"
#include "tables/FormatParadox.h"
#include "tables/PageCode.h"

namespace sm {
namespace {

using namespace paradox;

// Being noreturn, it lets value-returning functions such as Decrit end a branch with it.
[[noreturn]] void Echec(const std::string& chemin, const std::string& quoi) {
    throw DatabaseError("Cannot write Paradox table '" + chemin + "': " + quoi);
}

// One field as the header describes it. The width is stored in a single byte there, and it is also
// the step from one field to the next inside a record.
struct Champ {
    std::uint8_t code;
    int taille;
};

// The table as it will be laid out: fields, names in the code page, sizes.
struct Plan {
    std::vector<Champ> desc;
    // Already converted, in the same order as desc; their byte lengths count towards the header
    // size.
    std::vector<std::string> nomsStockes;
    std::size_t tailleEnreg = 0;
    // Block size in KB: 2, 4, 8, 16 or 32. It stays 0 when no size fits the record.
    int kilos = 0;
    std::size_t tailleBloc = 0;
    std::size_t parBloc = 0;
    std::size_t nBlocs = 0;
    std::size_t tailleEntete = 0;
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

// The field list: names that the code page can hold, not too long, each once.
void PlanifieChamps(Plan& p, const std::string& chemin, const std::vector<DefChamp>& champs,
                    const pagecode::Conversion& versPage, int codePage) {
    std::set<std::string> dejaVus;
    for (const DefChamp& d : champs) {
        if (d.Nom.empty()) Echec(chemin, "a field name is empty");
        auto nom = versPage.Convertit(d.Nom, std::nullopt);
        // Names are stored one after another, each ended by a zero byte, so a zero inside a name
        // would split it and shift the ones after it.
        if (!nom || nom->find('\0') != std::string::npos)
            Echec(chemin, "field name '" + d.Nom + "' cannot be written in code page " + std::to_string(codePage));
        // The length is that of the converted name, since those are the bytes stored: an accented
        // letter that takes two bytes in UTF-8 takes one in code page 1252.
        if (nom->size() > kLongueurNomChampMax)
            Echec(chemin, "field name '" + d.Nom + "' is longer than 25 characters");
        // The set holds what EnMinuscules returns, so two spellings that it maps to the same text
        // count as one name.
        if (!dejaVus.insert(pagecode::EnMinuscules(d.Nom)).second) Echec(chemin, "field '" + d.Nom + "' appears twice");
        p.desc.push_back(Decrit(chemin, d));
        p.nomsStockes.push_back(*nom);
        p.tailleEnreg += static_cast<std::size_t>(p.desc.back().taille);
    }
}

// The smallest block size a record fits in, the blocks needed, and the header:
// descriptors, two unused pointer areas, the table name, the field names, the
// field numbers and the sort order's name, rounded up to 2 KB.
void PlanifieBlocs(Plan& p, const std::string& chemin, std::size_t nEnregistrements) {
    // Sizes are tried in ascending order and the first that holds the block header plus one record
    // wins: a 3000-byte record passes over 2 KB and takes 4 KB.
    for (int k : {2, 4, 8, 16, 32}) {
        if (p.tailleEnreg + kEnteteBloc <= static_cast<std::size_t>(k) * 1024) {
            p.kilos = k;
            p.tailleBloc = static_cast<std::size_t>(k) * 1024;
            break;
        }
    }
    if (p.kilos == 0) Echec(chemin, "records of " + std::to_string(p.tailleEnreg) + " bytes do not fit in a data block");
    // No division by zero here: Octets refuses an empty field list and Decrit gives each field at
    // least one byte.
    p.parBloc = (p.tailleBloc - kEnteteBloc) / p.tailleEnreg;
    // Rounds up. With 100 records to a block, 250 records need (250 + 99) / 100 = 3 blocks, and an
    // empty table needs 99 / 100 = 0.
    p.nBlocs = (nEnregistrements + p.parBloc - 1) / p.parBloc;
    // Block counts and numbers are written with Pose16, so they need an upper limit.
    if (p.nBlocs > kBlocsMax) Echec(chemin, "too many records for one table");
    const std::size_t n = p.desc.size();
    // These terms mirror the steps of pos in PoseEntete. Change one side without the other and the
    // names land outside the space reserved for them, possibly in the first data block.
    std::size_t fin = kChampsAvecExtension + 2 * n + 4 + 4 * n + kNomTableV7;
    for (const std::string& nom : p.nomsStockes) fin += nom.size() + 1;
    fin += 2 * n + sizeof "ascii";
    // An end at 2048 stays 2048, while 2049 becomes 4096.
    p.tailleEntete = (fin + 0x7FF) / 0x800 * 0x800;
}

// Fills the header in a buffer that must arrive zeroed: pointer areas, string terminators and
// fields not set here are left as they are.
void PoseEntete(std::vector<std::uint8_t>& f, const Plan& p, std::size_t nEnregistrements, std::string nomTable,
                int codePage) {
    const auto n16 = [](std::size_t v) { return static_cast<std::uint32_t>(v); };
    Pose16(&f[kTailleEnregistrement], n16(p.tailleEnreg));
    Pose16(&f[kTailleEntete], n16(p.tailleEntete));
    f[kTypeFichier] = 2;  // data file without a primary key
    f[kKilosParBloc] = static_cast<std::uint8_t>(p.kilos);
    Pose32(&f[kNombreEnregistrements], static_cast<std::uint32_t>(nEnregistrements));
    Pose16(&f[kBlocsUtilises], n16(p.nBlocs));
    Pose16(&f[kBlocsDuFichier], n16(p.nBlocs));
    // Blocks are numbered from 1, and 0 stands for none, so an empty table has 0 as both first and
    // last block.
    Pose16(&f[kPremierBloc], p.nBlocs ? 1 : 0);
    Pose16(&f[kDernierBloc], n16(p.nBlocs));
    Pose16(&f[kNombreChamps], n16(p.desc.size()));
    f[kIdVersion] = kVersion7;
    Pose16(&f[kBlocsUtilisesBis], n16(p.nBlocs));
    // Constants every version 7 data file carries.
    f[0x3E] = 0x1F;
    f[0x3F] = 0x0F;
    f[0x56] = 0x20;
    Pose16(&f[0x58], 0x010C);
    Pose16(&f[0x5A], 0x010C);
    Pose16(&f[0x64], n16(p.desc.size() + 1));
    Pose16(&f[kCodePage], static_cast<std::uint32_t>(codePage));
    Pose16(&f[0x6C], 0x0101);
    std::size_t pos = kChampsAvecExtension;
    for (const Champ& c : p.desc) {
        f[pos++] = c.code;
        f[pos++] = static_cast<std::uint8_t>(c.taille);
    }
    // Steps over the two pointer areas, which stay zero.
    pos += 4 + 4 * p.desc.size();
    // Cuts the name one byte short of its area so that a zero byte always ends it.
    if (nomTable.size() >= kNomTableV7) nomTable.resize(kNomTableV7 - 1);
    std::memcpy(&f[pos], nomTable.data(), nomTable.size());
    pos += kNomTableV7;
    for (const std::string& nom : p.nomsStockes) {
        std::memcpy(&f[pos], nom.data(), nom.size());
        pos += nom.size() + 1;
    }
    for (std::size_t i = 0; i < p.desc.size(); ++i, pos += 2) Pose16(&f[pos], n16(i + 1));
    // Only the five letters are copied; the zero after them is already in the buffer and was
    // counted by sizeof in PlanifieBlocs.
    std::memcpy(&f[pos], "ascii", 5);
}

// The integer a value stands for, when it is a whole number within [min, max].
std::optional<std::int32_t> Entier(const ValeurChamp& v, std::int32_t min, std::int32_t max) {
    if (auto* i = std::get_if<std::int32_t>(&v)) {
        if (*i >= min && *i <= max) return *i;
        return std::nullopt;
    }
    if (auto* r = std::get_if<double>(&v)) {
        // 3.0 is accepted as 3 and 3.5 is refused. The range has to be tested before the cast,
        // because converting an out-of-range double to an integer is undefined behaviour.
        if (std::isfinite(*r) && std::trunc(*r) == *r && *r >= min && *r <= max) return static_cast<std::int32_t>(*r);
        return std::nullopt;
    }
    return std::nullopt;
}

// One non-NULL value into its field's bytes; quoi names the record and field.
void EncodeValeur(std::uint8_t* dest, const Champ& c, const ValeurChamp& v, const pagecode::Conversion& versPage,
                  int codePage, const std::string& chemin, const std::string& quoi) {
    switch (c.code) {
        case 0x04: {
            // The lowest value would be stored as all-zero bytes, which reads as NULL.
            auto i = Entier(v, std::numeric_limits<std::int32_t>::min() + 1, std::numeric_limits<std::int32_t>::max());
            if (!i) Echec(chemin, quoi + "not a Long Integer (-2147483647 to 2147483647)");
            EncodeLong(dest, *i);
            return;
        }
        case 0x03: {
            // -32768 is left out for the same reason as the lowest Long Integer above.
            auto i = Entier(v, -32767, 32767);
            if (!i) Echec(chemin, quoi + "not a Short (-32767 to 32767)");
            EncodeShort(dest, static_cast<std::int16_t>(*i));
            return;
        }
        case 0x06: {
            double r;
            if (auto* i = std::get_if<std::int32_t>(&v)) r = *i;
            else if (auto* d = std::get_if<double>(&v)) r = *d;
            else Echec(chemin, quoi + "text given for a Number field");
            if (!std::isfinite(r)) Echec(chemin, quoi + "a Number must be finite");
            EncodeNumber(dest, r);
            return;
        }
        default: {
            auto* s = std::get_if<std::string>(&v);
            if (!s) Echec(chemin, quoi + "a number given for an Alpha field");
            // The size test below applies to the converted bytes, not the UTF-8 ones. Shorter text
            // is padded by the zeros already in the buffer, and text that fills the field has no
            // terminator. An empty string writes nothing, so it leaves the same bytes as NULL.
            auto t = versPage.Convertit(*s, std::nullopt);
            if (!t || t->find('\0') != std::string::npos)
                Echec(chemin, quoi + "text cannot be written in code page " + std::to_string(codePage));
            if (t->size() > static_cast<std::size_t>(c.taille))
                Echec(chemin, quoi + "text of " + std::to_string(t->size()) + " bytes is longer than the field (" +
                                  std::to_string(c.taille) + ")");
            std::memcpy(dest, t->data(), t->size());
        }
    }
}

// Data blocks, each full but the last, chained in file order.
void PoseBlocs(std::vector<std::uint8_t>& f, const Plan& p, const std::vector<DefChamp>& champs,
               const std::vector<Enregistrement>& enregistrements, const pagecode::Conversion& versPage,
               int codePage, const std::string& chemin) {
    for (std::size_t b = 0; b < p.nBlocs; ++b) {
        const std::size_t debut = p.tailleEntete + b * p.tailleBloc;
        const std::size_t premier = b * p.parBloc;
        // nBlocs is rounded up from the record count, so n is at least 1 and the n - 1 below
        // cannot wrap. With 250 records at 100 to a block, the last block starts at record 200 and
        // takes 50.
        const std::size_t n = std::min(p.parBloc, enregistrements.size() - premier);
        // Index b is block number b + 1, so the next block is b + 2 and the previous one is b. The
        // 0 at either end of the chain means no neighbour.
        Pose16(&f[debut], b + 1 < p.nBlocs ? static_cast<std::uint32_t>(b + 2) : 0);
        Pose16(&f[debut + 2], static_cast<std::uint32_t>(b));
        // Stores the offset of the last record from the first, not a count: 50 records of 20 bytes
        // give 49 * 20 = 980.
        Pose16(&f[debut + 4], static_cast<std::uint32_t>((n - 1) * p.tailleEnreg));
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t numero = premier + k;
            const Enregistrement& e = enregistrements[numero];
            const std::string ou = "record " + std::to_string(numero + 1);
            // Has to come before the field loop, which indexes the values by field number.
            if (e.size() != p.desc.size())
                Echec(chemin, ou + " has " + std::to_string(e.size()) + " values for " +
                                  std::to_string(p.desc.size()) + " fields");
            std::uint8_t* dest = &f[debut + kEnteteBloc + k * p.tailleEnreg];
            for (std::size_t c = 0; c < p.desc.size(); ++c) {
                // A NULL is the field's zero bytes, already in the buffer, so nothing is written;
                // dest still moves on by the field's width.
                if (!std::holds_alternative<std::monostate>(e[c]))
                    EncodeValeur(dest, p.desc[c], e[c], versPage, codePage, chemin,
                                 ou + ", field '" + champs[c].Nom + "': ");
                dest += p.desc[c].taille;
            }
        }
    }
}

// The table's bytes; `chemin` names it in the messages.
std::vector<std::uint8_t> Octets(const std::string& chemin, const std::vector<DefChamp>& champs,
                                 const std::vector<Enregistrement>& enregistrements, int codePage,
                                 const std::string& nomTable) {
    if (champs.empty()) Echec(chemin, "a table needs at least one field");
    if (champs.size() > 255) Echec(chemin, "a table holds at most 255 fields");
    if (codePage <= 0 || codePage > 0xFFFF) Echec(chemin, "invalid code page " + std::to_string(codePage));
    pagecode::Conversion versPage(pagecode::NomIconv(codePage).c_str(), "UTF-8");
    if (!versPage.Valide()) Echec(chemin, "code page " + std::to_string(codePage) + " is not supported");

    Plan p;
    PlanifieChamps(p, chemin, champs, versPage, codePage);
    PlanifieBlocs(p, chemin, enregistrements.size());
    // The whole file is allocated and zeroed at once, which is why the plan must be complete
    // first. Both functions below write straight into it at computed offsets.
    std::vector<std::uint8_t> f(p.tailleEntete + p.nBlocs * p.tailleBloc, 0);
    PoseEntete(f, p, enregistrements.size(), nomTable, codePage);
    PoseBlocs(f, p, champs, enregistrements, versPage, codePage, chemin);
    return f;
}

}  // namespace

void EcritTableParadox(const std::string& chemin, const std::vector<DefChamp>& champs,
                       const std::vector<Enregistrement>& enregistrements, int codePage, const std::string& nomTable) {
    // For a path without a slash, find_last_of gives npos and adding 1 wraps to 0, so the whole
    // string is the name.
    const std::vector<std::uint8_t> f = Octets(chemin, champs, enregistrements, codePage,
                                               nomTable.empty() ? chemin.substr(chemin.find_last_of('/') + 1) : nomTable);
    std::ofstream sortie(chemin, std::ios::binary | std::ios::trunc);
    if (!sortie) Echec(chemin, std::strerror(errno));
    sortie.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    sortie.close();
    // Closing flushes what is still buffered, so an error such as a full disk may show only now.
    // The previous file has been truncated by then; a caller that must keep it writes to a
    // temporary path first, as EcritTablesSite does.
    if (!sortie) Echec(chemin, "write failed");
}

std::string OctetsTableParadox(const std::string& nomTable, const std::vector<DefChamp>& champs,
                               const std::vector<Enregistrement>& enregistrements, int codePage) {
    const std::vector<std::uint8_t> f = Octets(nomTable, champs, enregistrements, codePage, nomTable);
    return std::string(f.begin(), f.end());
}

}  // namespace sm
