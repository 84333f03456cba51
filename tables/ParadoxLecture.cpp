// The Paradox reader. Everything it learns from the header (sizes, counts,
// block numbers) is checked against the bytes actually present before it is
// used, so no input can make it read outside the buffer or walk forever.
#include "tables/ParadoxLecture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Erreurs.h"
#include "tables/PageCode.h"

namespace sm {

namespace {

constexpr std::size_t kEnteteBloc = 6;  // next block, previous block, offset of the last record

[[noreturn]] void Refus(const std::string& nom, const std::string& quoi) {
    throw DatabaseError("Paradox table '" + nom + "': " + quoi);
}

std::string Hex(unsigned v) {
    char t[8];
    std::snprintf(t, sizeof t, "0x%02X", v);
    return t;
}

// Bounds-checked little-endian reads within [0, limite).
class Lecteur {
public:
    Lecteur(const std::vector<std::uint8_t>& o, std::size_t limite, const std::string& nom)
        : o_(o), limite_(limite), nom_(nom) {}
    void Verifie(std::size_t pos, std::size_t n, const char* quoi) const {
        if (pos > limite_ || n > limite_ - pos)
            Refus(nom_, std::string("corrupt or truncated header: ") + quoi + " lies beyond the header's " +
                            std::to_string(limite_) + " bytes");
    }
    std::uint8_t U8(std::size_t pos, const char* quoi) const {
        Verifie(pos, 1, quoi);
        return o_[pos];
    }
    std::uint16_t U16(std::size_t pos, const char* quoi) const {
        Verifie(pos, 2, quoi);
        return static_cast<std::uint16_t>(o_[pos] | (o_[pos + 1] << 8));
    }
    std::uint32_t U32(std::size_t pos, const char* quoi) const {
        Verifie(pos, 4, quoi);
        return static_cast<std::uint32_t>(o_[pos]) | (static_cast<std::uint32_t>(o_[pos + 1]) << 8) |
               (static_cast<std::uint32_t>(o_[pos + 2]) << 16) | (static_cast<std::uint32_t>(o_[pos + 3]) << 24);
    }

private:
    const std::vector<std::uint8_t>& o_;
    std::size_t limite_;
    const std::string& nom_;
};

// The number of bytes a field of this type takes in a record, or 0 when the
// size byte is not one this type can have. BCD fields keep 17 bytes whatever
// their size byte, which counts decimals there.
int TailleStockee(TypeParadox t, int octet) {
    switch (t) {
        case TypeParadox::Alpha:
        case TypeParadox::Bytes: return octet >= 1 ? octet : 0;
        case TypeParadox::Short: return octet == 2 ? 2 : 0;
        case TypeParadox::Date:
        case TypeParadox::Long:
        case TypeParadox::Time:
        case TypeParadox::Autoinc: return octet == 4 ? 4 : 0;
        case TypeParadox::Money:
        case TypeParadox::Number:
        case TypeParadox::Timestamp: return octet == 8 ? 8 : 0;
        case TypeParadox::Logical: return octet == 1 ? 1 : 0;
        case TypeParadox::Bcd: return octet <= 32 ? 17 : 0;
        case TypeParadox::MemoBlob:
        case TypeParadox::Blob:
        case TypeParadox::FmtMemo:
        case TypeParadox::Ole:
        case TypeParadox::Graphic: return octet >= 10 ? octet : 0;  // a 10-byte reference at the end, text before it
    }
    return 0;
}

bool TypeConnu(std::uint8_t code) {
    switch (code) {
        case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x09: case 0x0C: case 0x0D:
        case 0x0E: case 0x0F: case 0x10: case 0x14: case 0x15: case 0x16: case 0x17: case 0x18:
            return true;
        default:
            return false;
    }
}

// Big-endian with the sign bit flipped.
std::uint64_t GrandBoutiste(const std::uint8_t* p, int n) {
    std::uint64_t u = 0;
    for (int i = 0; i < n; ++i) u = (u << 8) | p[i];
    return u;
}
std::int32_t Entier32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(GrandBoutiste(p, 4)) ^ 0x80000000u);
}
std::int16_t Entier16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(GrandBoutiste(p, 2)) ^ 0x8000u);
}
double Reel(const std::uint8_t* p) {
    std::uint64_t u = GrandBoutiste(p, 8);
    // A set top bit marks a positive value (clear it); otherwise every bit was inverted.
    if (u >> 63) u &= ~(std::uint64_t{1} << 63);
    else u = ~u;
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

std::vector<std::uint8_t> LitFichier(const std::string& chemin) {
    auto echec = [&](const char* quoi, int err) {
        Refus(chemin, std::string(quoi) + ": " + std::strerror(err));
    };
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) echec("cannot open the file", errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        echec("cannot read the file", e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        Refus(chemin, "not a regular file");
    }
    std::vector<std::uint8_t> o;
    o.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t tampon[65536];
    for (;;) {
        ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            echec("cannot read the file", e);
        }
        if (n == 0) break;
        o.insert(o.end(), tampon, tampon + n);
    }
    ::close(fd);
    return o;
}

}  // namespace

char LettreType(TypeParadox type) {
    switch (type) {
        case TypeParadox::Alpha: return 'A';
        case TypeParadox::Date: return 'D';
        case TypeParadox::Short: return 'S';
        case TypeParadox::Long: return 'I';
        case TypeParadox::Money: return '$';
        case TypeParadox::Number: return 'N';
        case TypeParadox::Logical: return 'L';
        case TypeParadox::MemoBlob: return 'M';
        case TypeParadox::Blob: return 'B';
        case TypeParadox::FmtMemo: return 'F';
        case TypeParadox::Ole: return 'O';
        case TypeParadox::Graphic: return 'G';
        case TypeParadox::Time: return 'T';
        case TypeParadox::Timestamp: return '@';
        case TypeParadox::Autoinc: return '+';
        case TypeParadox::Bcd: return '#';
        case TypeParadox::Bytes: return 'Y';
    }
    return '?';
}

std::string DateEnTexte(std::int32_t jour) {
    // Day 1 is 0001-01-01 and day 3652059 is 9999-12-31.
    if (jour < 1 || jour > 3652059) return "(" + std::to_string(jour) + ")";
    // Civil date from a day count, on days since 0000-03-01 so that the leap
    // day ends each 4-, 100- and 400-year cycle.
    const std::int64_t z = static_cast<std::int64_t>(jour) + 305;  // 0001-01-01 is day 306 of that count
    const std::int64_t ere = z / 146097;
    const std::int64_t jde = z - ere * 146097;                                    // [0, 146096]
    const std::int64_t ade = (jde - jde / 1460 + jde / 36524 - jde / 146096) / 365;  // [0, 399]
    std::int64_t a = ade + ere * 400;
    const std::int64_t jda = jde - (365 * ade + ade / 4 - ade / 100);  // [0, 365]
    const std::int64_t mp = (5 * jda + 2) / 153;                        // [0, 11], March first
    const std::int64_t j = jda - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++a;
    char t[40];
    std::snprintf(t, sizeof t, "%04d-%02d-%02d", static_cast<int>(a), static_cast<int>(m), static_cast<int>(j));
    return t;
}

struct TableParadox::Impl {
    std::string nom;
    std::vector<std::uint8_t> octets;
    int idVersion = 0;
    int codePage = 0;
    bool indexee = false;
    std::vector<ChampParadox> champs;
    std::vector<std::string> nomsMinuscules;
    std::vector<std::size_t> decalages;        // each field's offset within a record
    std::vector<std::size_t> enregistrements;  // each record's offset in the file
    std::unique_ptr<pagecode::Conversion> versUtf8;

    std::string Texte(const std::uint8_t* p, std::size_t n) const {
        // Text ends at the first NUL; the rest of the field is padding.
        const void* fin = std::memchr(p, 0, n);
        if (fin) n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(fin) - p);
        return *versUtf8->Convertit(std::string_view(reinterpret_cast<const char*>(p), n), "\xEF\xBF\xBD");
    }
    void Analyse();
};

void TableParadox::Impl::Analyse() {
    const std::size_t taille = octets.size();
    if (taille < 0x58)
        Refus(nom, "not a Paradox table (the file has only " + std::to_string(taille) + " bytes)");
    Lecteur fichier(octets, taille, nom);
    idVersion = fichier.U8(0x39, "version");
    if (idVersion < 3 || idVersion > 12)
        Refus(nom, "not a Paradox table (unknown version byte " + Hex(static_cast<unsigned>(idVersion)) + ")");
    const int typeFichier = fichier.U8(0x04, "file type");
    if (typeFichier != 0 && typeFichier != 2)
        Refus(nom, "not a Paradox data table (file type " + std::to_string(typeFichier) + ")");
    indexee = typeFichier == 0;

    const std::size_t tailleEnreg = fichier.U16(0x00, "record size");
    const std::size_t tailleEntete = fichier.U16(0x02, "header size");
    const unsigned kilos = fichier.U8(0x05, "block size");
    const std::uint32_t annonces = fichier.U32(0x06, "record count");
    const unsigned premierBloc = fichier.U16(0x0E, "first block");
    const std::size_t nChamps = fichier.U16(0x21, "field count");
    if (tailleEntete < 0x58) Refus(nom, "corrupt header (header size " + std::to_string(tailleEntete) + ")");
    if (tailleEntete > taille)
        Refus(nom, "truncated: the header takes " + std::to_string(tailleEntete) + " bytes but the file has only " +
                       std::to_string(taille));
    if (kilos != 1 && kilos != 2 && kilos != 3 && kilos != 4 && kilos != 8 && kilos != 16 && kilos != 32)
        Refus(nom, "corrupt header (block size of " + std::to_string(kilos) + " KB)");
    if (nChamps == 0 || nChamps > 255) Refus(nom, "corrupt header (" + std::to_string(nChamps) + " fields)");
    if (tailleEnreg == 0) Refus(nom, "corrupt header (record size 0)");

    // From here on the header is read only within its own declared size.
    Lecteur entete(octets, tailleEntete, nom);
    const bool etendue = idVersion >= 5;  // version 4 and later carry the data-file extension
    if (entete.U32(etendue ? 0x5C : 0x25, "encryption word") != 0)
        Refus(nom, "the table is encrypted (password-protected); encrypted tables cannot be read");
    const int pageEntete = etendue ? entete.U16(0x6A, "code page") : 0;
    codePage = pageEntete == 0 ? 1252 : pageEntete;
    versUtf8 = std::make_unique<pagecode::Conversion>("UTF-8", pagecode::NomIconv(codePage).c_str());
    if (!versUtf8->Valide()) Refus(nom, "code page " + std::to_string(codePage) + " is not supported");

    std::size_t pos = etendue ? 0x78 : 0x58;
    std::size_t somme = 0;
    for (std::size_t i = 0; i < nChamps; ++i, pos += 2) {
        const std::uint8_t code = entete.U8(pos, "field descriptors");
        const int octet = entete.U8(pos + 1, "field descriptors");
        if (!TypeConnu(code))
            Refus(nom, "corrupt header (field " + std::to_string(i + 1) + " has unknown type " + Hex(code) + ")");
        const TypeParadox type = static_cast<TypeParadox>(code);
        const int t = TailleStockee(type, octet);
        if (t == 0)
            Refus(nom, "corrupt header (field " + std::to_string(i + 1) + " of type " + LettreType(type) +
                           " cannot have size " + std::to_string(octet) + ")");
        decalages.push_back(somme);
        somme += static_cast<std::size_t>(t);
        champs.push_back({{}, type, t});
    }
    if (somme != tailleEnreg)
        Refus(nom, "corrupt header (the fields take " + std::to_string(somme) + " bytes but a record has " +
                       std::to_string(tailleEnreg) + ")");

    // A pointer to the table name, one per field name, then the table name in
    // a fixed area (longer from version 7 on), then the field names.
    pos += 4 + 4 * nChamps + (idVersion >= 12 ? 261 : 79);
    for (std::size_t i = 0; i < nChamps; ++i) {
        entete.Verifie(pos, 1, "field names");
        const void* fin = std::memchr(&octets[pos], 0, tailleEntete - pos);
        if (!fin) Refus(nom, "corrupt or truncated header: field names run past the header");
        const std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(fin) - &octets[pos]);
        champs[i].Nom = Texte(&octets[pos], n);
        nomsMinuscules.push_back(pagecode::EnMinuscules(champs[i].Nom));
        pos += n + 1;
    }

    // The chain of data blocks.
    const std::size_t tailleBloc = kilos * 1024u;
    if (tailleEnreg + kEnteteBloc > tailleBloc)
        Refus(nom, "corrupt header (records of " + std::to_string(tailleEnreg) + " bytes do not fit in " +
                       std::to_string(tailleBloc) + "-byte blocks)");
    const std::size_t blocsPresents = (taille - tailleEntete) / tailleBloc;
    std::vector<bool> vus(blocsPresents + 1, false);
    unsigned bloc = premierBloc;
    while (bloc != 0) {
        const std::string ici = "data block " + std::to_string(bloc);
        if (bloc > blocsPresents)
            Refus(nom, "truncated: " + ici + " ends at byte " + std::to_string(tailleEntete + bloc * tailleBloc) +
                           " but the file has only " + std::to_string(taille));
        if (vus[bloc]) Refus(nom, "corrupt: the chain of data blocks comes back to " + ici);
        vus[bloc] = true;
        const std::size_t debut = tailleEntete + (bloc - 1) * tailleBloc;
        const unsigned suivant = fichier.U16(debut, "next block");
        const auto dernier = static_cast<std::int16_t>(fichier.U16(debut + 4, "block fill"));
        // The offset of the last record; negative in an empty block.
        if (dernier >= 0) {
            const std::size_t d = static_cast<std::size_t>(dernier);
            if (d % tailleEnreg != 0 || d + tailleEnreg > tailleBloc - kEnteteBloc)
                Refus(nom, "corrupt: " + ici + " claims a last record at offset " + std::to_string(d));
            const std::size_t n = d / tailleEnreg + 1;
            if (enregistrements.size() + n > annonces)
                Refus(nom, "corrupt: the data blocks hold more records than the " + std::to_string(annonces) +
                               " the header announces");
            for (std::size_t k = 0; k < n; ++k) enregistrements.push_back(debut + kEnteteBloc + k * tailleEnreg);
        }
        bloc = suivant;
    }
    if (enregistrements.size() != annonces)
        Refus(nom, "corrupt: the header announces " + std::to_string(annonces) + " records but the data blocks hold " +
                       std::to_string(enregistrements.size()));
}

TableParadox::TableParadox(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TableParadox::~TableParadox() = default;

std::unique_ptr<TableParadox> TableParadox::OuvreFichier(const std::string& chemin) {
    return DepuisOctets(LitFichier(chemin), chemin);
}

std::unique_ptr<TableParadox> TableParadox::DepuisOctets(std::vector<std::uint8_t> octets, std::string nom) {
    auto impl = std::make_unique<Impl>();
    impl->octets = std::move(octets);
    impl->nom = std::move(nom);
    impl->Analyse();
    return std::unique_ptr<TableParadox>(new TableParadox(std::move(impl)));
}

const std::string& TableParadox::Nom() const { return impl_->nom; }
int TableParadox::IdVersion() const { return impl_->idVersion; }
int TableParadox::Version() const {
    const int id = impl_->idVersion;
    if (id == 3) return 30;
    if (id == 4) return 35;
    if (id <= 9) return 40;
    if (id <= 11) return 50;
    return 70;
}
int TableParadox::CodePage() const { return impl_->codePage; }
bool TableParadox::Indexee() const { return impl_->indexee; }
const std::vector<ChampParadox>& TableParadox::Champs() const { return impl_->champs; }

std::optional<std::size_t> TableParadox::IndiceChamp(std::string_view nom) const {
    const std::string cle = pagecode::EnMinuscules(nom);
    for (std::size_t i = 0; i < impl_->nomsMinuscules.size(); ++i)
        if (impl_->nomsMinuscules[i] == cle) return i;
    return std::nullopt;
}

std::size_t TableParadox::NombreEnregistrements() const { return impl_->enregistrements.size(); }

ValeurParadox TableParadox::Valeur(std::size_t enregistrement, std::size_t champ) const {
    if (enregistrement >= impl_->enregistrements.size() || champ >= impl_->champs.size()) throw RangeError();
    const ChampParadox& c = impl_->champs[champ];
    const std::uint8_t* p = &impl_->octets[impl_->enregistrements[enregistrement] + impl_->decalages[champ]];
    const std::size_t n = static_cast<std::size_t>(c.Taille);
    bool nul = true;
    for (std::size_t i = 0; i < n && nul; ++i) nul = p[i] == 0;
    if (nul) return std::monostate{};
    switch (c.Type) {
        case TypeParadox::Alpha: return impl_->Texte(p, n);
        case TypeParadox::Short: return static_cast<std::int32_t>(Entier16(p));
        case TypeParadox::Long:
        case TypeParadox::Autoinc: return Entier32(p);
        case TypeParadox::Date: return DateParadox{Entier32(p)};
        case TypeParadox::Number: return Reel(p);
        case TypeParadox::Money: return MonnaieParadox{Reel(p)};
        case TypeParadox::Logical: return (p[0] ^ 0x80) != 0;
        default: return BrutParadox{std::vector<std::uint8_t>(p, p + n)};
    }
}

std::vector<ValeurParadox> TableParadox::Enregistrement(std::size_t enregistrement) const {
    std::vector<ValeurParadox> r;
    for (std::size_t c = 0; c < impl_->champs.size(); ++c) r.push_back(Valeur(enregistrement, c));
    return r;
}

}  // namespace sm
