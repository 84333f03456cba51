// The Paradox reader. Everything it learns from the header (sizes, counts,
// block numbers) is checked against the bytes actually present before it is
// used, so no input can make it read outside the file or walk forever.
//
// Its memory does not grow with the file: the header is read and checked
// before anything else, a file larger than any table of its block size is
// refused, and what is kept per table is the header, one entry per data block
// (there are at most 65535) and the records themselves only when they are
// small (kCopieMax); a larger table is read one block at a time from the file,
// which then stays open until the table is closed.
#include "tables/ParadoxLecture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/Erreurs.h"
#include "tables/FormatParadox.h"
#include "tables/PageCode.h"

namespace sm {

namespace {

using namespace paradox;

[[noreturn]] void Refus(const std::string& nom, const std::string& quoi) {
    throw DatabaseError("Paradox table '" + nom + "': " + quoi);
}

std::string Hex(unsigned v) {
    char t[8];
    std::snprintf(t, sizeof t, "0x%02X", v);
    return t;
}

// Where the table's bytes come from: a buffer given by the caller, or a file.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t Taille() const = 0;
    // Reads n bytes at pos; false when the source holds fewer.
    virtual bool Lit(std::uint64_t pos, std::size_t n, std::uint8_t* dest) const = 0;
};

class SourceMemoire : public Source {
public:
    explicit SourceMemoire(std::vector<std::uint8_t> o) : o_(std::move(o)) {}
    std::uint64_t Taille() const override { return o_.size(); }
    bool Lit(std::uint64_t pos, std::size_t n, std::uint8_t* dest) const override {
        if (pos > o_.size() || n > o_.size() - pos) return false;
        if (n) std::memcpy(dest, o_.data() + pos, n);
        return true;
    }

private:
    std::vector<std::uint8_t> o_;
};

class SourceFichier : public Source {
public:
    // Anything but a regular file is refused before it is opened, and opened
    // without waiting (O_NONBLOCK) in case it was swapped for a FIFO in the
    // meantime: opening a FIFO for reading would otherwise wait for a writer
    // forever.
    explicit SourceFichier(const std::string& chemin) : chemin_(chemin) {
        struct stat st;
        if (::stat(chemin.c_str(), &st) != 0) Echec("cannot open the file", errno);
        if (!S_ISREG(st.st_mode)) Refus(chemin, "not a regular file");
        fd_ = ::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) Echec("cannot open the file", errno);
        const int r = ::fstat(fd_, &st);
        const int e = errno;
        if (r != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            if (r != 0) Echec("cannot read the file", e);
            Refus(chemin, "not a regular file");
        }
        taille_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~SourceFichier() override {
        if (fd_ >= 0) ::close(fd_);
    }
    std::uint64_t Taille() const override { return taille_; }
    bool Lit(std::uint64_t pos, std::size_t n, std::uint8_t* dest) const override {
        std::size_t lus = 0;
        while (lus < n) {
            const ssize_t r = ::pread(fd_, dest + lus, n - lus, static_cast<off_t>(pos + lus));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) Echec("cannot read the file", errno);
            if (r == 0) return false;
            lus += static_cast<std::size_t>(r);
        }
        return true;
    }

private:
    [[noreturn]] void Echec(const char* quoi, int err) const {
        Refus(chemin_, std::string(quoi) + ": " + std::strerror(err));
    }
    std::string chemin_;
    int fd_ = -1;
    std::uint64_t taille_ = 0;
};

// Bounds-checked little-endian reads within the first `limite` bytes of o.
class Lecteur {
public:
    Lecteur(const std::vector<std::uint8_t>& o, std::size_t limite, const std::string& nom)
        : o_(o), limite_(std::min(limite, o.size())), nom_(nom) {}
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
        return Lit16(&o_[pos]);
    }
    std::uint32_t U32(std::size_t pos, const char* quoi) const {
        Verifie(pos, 4, quoi);
        return Lit32(&o_[pos]);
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

// One data block of the chain: where it starts in the file, the number of
// records before it in the chain and the number it holds.
struct BlocDonnees {
    std::uint64_t debut;
    std::uint64_t avant;
    std::uint32_t nombre;
};

struct TableParadox::Impl {
    std::string nom;
    int idVersion = 0;
    int codePage = 0;
    bool indexee = false;
    std::vector<ChampParadox> champs;
    std::vector<std::string> nomsMinuscules;
    std::vector<std::size_t> decalages;  // each field's offset within a record
    std::unique_ptr<pagecode::Conversion> versUtf8;

    // What the header says, once checked.
    std::vector<std::uint8_t> entete;
    std::size_t tailleEnreg = 0;
    std::size_t tailleEntete = 0;
    std::size_t tailleBloc = 0;
    std::uint32_t annonces = 0;
    unsigned premierBloc = 0;
    std::size_t nChamps = 0;

    std::vector<BlocDonnees> blocs;
    std::uint64_t nombre = 0;  // records in the chain

    // The blocks' bytes, one after the other in chain order, when the table
    // is small; otherwise the source stays and one block at a time is read.
    std::vector<std::uint8_t> copie;
    std::unique_ptr<Source> source;
    mutable std::vector<std::uint8_t> tampon;
    mutable std::size_t blocEnTampon = SIZE_MAX;
    mutable std::size_t dernierBloc = 0;  // where the last record read was: records are mostly read in order

    std::string Texte(const std::uint8_t* p, std::size_t n) const {
        // Text ends at the first NUL; the rest of the field is padding.
        const void* fin = std::memchr(p, 0, n);
        if (fin) n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(fin) - p);
        return *versUtf8->Convertit(std::string_view(reinterpret_cast<const char*>(p), n), "\xEF\xBF\xBD");
    }

    void Analyse(std::unique_ptr<Source> s, std::uint64_t copieMax);
    void LitEnTeteFixe();
    void LitDescripteurs();
    void LitNomsDesChamps(std::size_t pos);
    void ParcourtLaChaine();
    void GardeLesDonnees(std::uint64_t copieMax);
    const std::uint8_t* Enregistrement(std::uint64_t r) const;
};

// The fixed part of the header, from its first bytes: nothing else of the
// file is read before it is known to be a table, and one no larger than a
// table of its block size can be.
void TableParadox::Impl::LitEnTeteFixe() {
    const std::uint64_t taille = source->Taille();
    if (taille < kEnteteMinimale)
        Refus(nom, "not a Paradox table (the file has only " + std::to_string(taille) + " bytes)");
    entete.resize(kEnteteMinimale);
    if (!source->Lit(0, kEnteteMinimale, entete.data())) Refus(nom, "truncated while being read");
    Lecteur fixe(entete, kEnteteMinimale, nom);
    idVersion = fixe.U8(kIdVersion, "version");
    if (idVersion < 3 || idVersion > kVersion7)
        Refus(nom, "not a Paradox table (unknown version byte " + Hex(static_cast<unsigned>(idVersion)) + ")");
    const int typeFichier = fixe.U8(kTypeFichier, "file type");
    if (typeFichier != 0 && typeFichier != 2)
        Refus(nom, "not a Paradox data table (file type " + std::to_string(typeFichier) + ")");
    indexee = typeFichier == 0;

    tailleEnreg = fixe.U16(kTailleEnregistrement, "record size");
    tailleEntete = fixe.U16(kTailleEntete, "header size");
    const unsigned kilos = fixe.U8(kKilosParBloc, "block size");
    annonces = fixe.U32(kNombreEnregistrements, "record count");
    premierBloc = fixe.U16(kPremierBloc, "first block");
    nChamps = fixe.U16(kNombreChamps, "field count");
    if (tailleEntete < kEnteteMinimale)
        Refus(nom, "corrupt header (header size " + std::to_string(tailleEntete) + ")");
    if (tailleEntete > taille)
        Refus(nom, "truncated: the header takes " + std::to_string(tailleEntete) + " bytes but the file has only " +
                       std::to_string(taille));
    if (std::find(std::begin(kKilosValides), std::end(kKilosValides), kilos) == std::end(kKilosValides))
        Refus(nom, "corrupt header (block size of " + std::to_string(kilos) + " KB)");
    if (nChamps == 0 || nChamps > 255) Refus(nom, "corrupt header (" + std::to_string(nChamps) + " fields)");
    if (tailleEnreg == 0) Refus(nom, "corrupt header (record size 0)");
    tailleBloc = kilos * 1024u;
    // Block numbers are 16 bits: nothing past block 65535 can belong to the table.
    const std::uint64_t plusGrand = tailleEntete + std::uint64_t{kBlocsMax} * tailleBloc;
    if (taille > plusGrand)
        Refus(nom, "not a Paradox table (the file has " + std::to_string(taille) + " bytes, more than the " +
                       std::to_string(plusGrand) + " a table of " + std::to_string(kilos) + " KB blocks can take)");
    entete.resize(tailleEntete);
    if (!source->Lit(0, tailleEntete, entete.data())) Refus(nom, "truncated while being read");
}

// The field descriptors (type and size of each), their total against the
// record size, and the code page text is read in.
void TableParadox::Impl::LitDescripteurs() {
    // From here on the header is read only within its own declared size.
    Lecteur lecteur(entete, tailleEntete, nom);
    const bool etendue = idVersion >= kPremiereVersionEtendue;
    if (lecteur.U32(etendue ? kChiffrementV4 : kChiffrementV3, "encryption word") != 0)
        Refus(nom, "the table is encrypted (password-protected); encrypted tables cannot be read");
    const int pageEntete = etendue ? lecteur.U16(kCodePage, "code page") : 0;
    codePage = pageEntete == 0 ? 1252 : pageEntete;
    versUtf8 = std::make_unique<pagecode::Conversion>("UTF-8", pagecode::NomIconv(codePage).c_str());
    if (!versUtf8->Valide()) Refus(nom, "code page " + std::to_string(codePage) + " is not supported");

    std::size_t pos = etendue ? kChampsAvecExtension : kChampsSansExtension;
    std::size_t somme = 0;
    for (std::size_t i = 0; i < nChamps; ++i, pos += 2) {
        const std::uint8_t code = lecteur.U8(pos, "field descriptors");
        const int octet = lecteur.U8(pos + 1, "field descriptors");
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
    // a fixed area, then the field names.
    LitNomsDesChamps(pos + 4 + 4 * nChamps + (idVersion >= kVersion7 ? kNomTableV7 : kNomTableAvant7));
}

void TableParadox::Impl::LitNomsDesChamps(std::size_t pos) {
    Lecteur lecteur(entete, tailleEntete, nom);
    for (std::size_t i = 0; i < nChamps; ++i) {
        lecteur.Verifie(pos, 1, "field names");
        const void* fin = std::memchr(&entete[pos], 0, tailleEntete - pos);
        if (!fin) Refus(nom, "corrupt or truncated header: field names run past the header");
        const std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(fin) - &entete[pos]);
        champs[i].Nom = Texte(&entete[pos], n);
        nomsMinuscules.push_back(pagecode::EnMinuscules(champs[i].Nom));
        pos += n + 1;
    }
}

// The chain of data blocks, from the first block the header names: each
// block lies whole within the file, is visited once, and its records fit in
// it; together they hold the number of records the header announces.
void TableParadox::Impl::ParcourtLaChaine() {
    if (tailleEnreg + kEnteteBloc > tailleBloc)
        Refus(nom, "corrupt header (records of " + std::to_string(tailleEnreg) + " bytes do not fit in " +
                       std::to_string(tailleBloc) + "-byte blocks)");
    const std::uint64_t taille = source->Taille();
    const std::uint64_t blocsPresents = (taille - tailleEntete) / tailleBloc;  // at most 65535, checked above
    std::vector<bool> vus(blocsPresents + 1, false);
    unsigned bloc = premierBloc;
    while (bloc != 0) {
        const std::string ici = "data block " + std::to_string(bloc);
        if (bloc > blocsPresents)
            Refus(nom, "truncated: " + ici + " ends at byte " + std::to_string(tailleEntete + bloc * std::uint64_t{tailleBloc}) +
                           " but the file has only " + std::to_string(taille));
        if (vus[bloc]) Refus(nom, "corrupt: the chain of data blocks comes back to " + ici);
        vus[bloc] = true;
        const std::uint64_t debut = tailleEntete + (bloc - 1) * std::uint64_t{tailleBloc};
        std::uint8_t t[kEnteteBloc];
        if (!source->Lit(debut, kEnteteBloc, t)) Refus(nom, "truncated while being read");
        const unsigned suivant = Lit16(t);
        // The offset of the last record; negative in an empty block.
        const auto dernier = static_cast<std::int16_t>(Lit16(t + 4));
        if (dernier >= 0) {
            const std::size_t d = static_cast<std::size_t>(dernier);
            if (d % tailleEnreg != 0 || d + tailleEnreg > tailleBloc - kEnteteBloc)
                Refus(nom, "corrupt: " + ici + " claims a last record at offset " + std::to_string(d));
            const std::size_t n = d / tailleEnreg + 1;
            if (nombre + n > annonces)
                Refus(nom, "corrupt: the data blocks hold more records than the " + std::to_string(annonces) +
                               " the header announces");
            blocs.push_back({debut, nombre, static_cast<std::uint32_t>(n)});
            nombre += n;
        }
        bloc = suivant;
    }
    if (nombre != annonces)
        Refus(nom, "corrupt: the header announces " + std::to_string(annonces) + " records but the data blocks hold " +
                       std::to_string(nombre));
}

// A small table is read whole now and its source let go (a file is closed at
// once); a larger one keeps its source and a buffer of one block. Every table
// the program writes is far below the bound.
void TableParadox::Impl::GardeLesDonnees(std::uint64_t copieMax) {
    if (blocs.size() * std::uint64_t{tailleBloc} > copieMax) {
        tampon.resize(tailleBloc);
        return;
    }
    copie.resize(blocs.size() * tailleBloc);
    for (std::size_t i = 0; i < blocs.size(); ++i)
        if (!source->Lit(blocs[i].debut, tailleBloc, &copie[i * tailleBloc])) Refus(nom, "truncated while being read");
    source.reset();
}

void TableParadox::Impl::Analyse(std::unique_ptr<Source> s, std::uint64_t copieMax) {
    source = std::move(s);
    LitEnTeteFixe();
    LitDescripteurs();
    ParcourtLaChaine();
    GardeLesDonnees(copieMax);
}

// The bytes of record r (known to exist), at the start of its block's data.
const std::uint8_t* TableParadox::Impl::Enregistrement(std::uint64_t r) const {
    std::size_t i = dernierBloc < blocs.size() && blocs[dernierBloc].avant <= r ? dernierBloc : 0;
    if (r >= blocs[i].avant + blocs[i].nombre) {
        auto apres = std::upper_bound(blocs.begin() + static_cast<std::ptrdiff_t>(i), blocs.end(), r,
                                      [](std::uint64_t v, const BlocDonnees& b) { return v < b.avant; });
        i = static_cast<std::size_t>(apres - blocs.begin()) - 1;
    }
    dernierBloc = i;
    const std::size_t dans = kEnteteBloc + static_cast<std::size_t>(r - blocs[i].avant) * tailleEnreg;
    if (!copie.empty()) return &copie[i * tailleBloc + dans];
    if (blocEnTampon != i) {
        blocEnTampon = SIZE_MAX;
        if (!source->Lit(blocs[i].debut, tailleBloc, tampon.data()))
            Refus(nom, "the file was cut short while it was being read (data block at byte " +
                           std::to_string(blocs[i].debut) + ")");
        blocEnTampon = i;
    }
    return &tampon[dans];
}

TableParadox::TableParadox(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TableParadox::~TableParadox() = default;

// A failed allocation, whatever the file made the reader attempt, is the
// table layer's own error naming the file.
std::unique_ptr<TableParadox> TableParadox::OuvreFichier(const std::string& chemin) {
    try {
        auto impl = std::make_unique<Impl>();
        impl->nom = chemin;
        impl->Analyse(std::make_unique<SourceFichier>(chemin), kCopieMax);
        return std::unique_ptr<TableParadox>(new TableParadox(std::move(impl)));
    } catch (const std::bad_alloc&) {
        Refus(chemin, "not enough memory to read the table");
    }
}

std::unique_ptr<TableParadox> TableParadox::DepuisOctets(std::vector<std::uint8_t> octets, std::string nom,
                                                        std::uint64_t copieMax) {
    try {
        auto impl = std::make_unique<Impl>();
        impl->nom = nom;
        impl->Analyse(std::make_unique<SourceMemoire>(std::move(octets)), copieMax);
        return std::unique_ptr<TableParadox>(new TableParadox(std::move(impl)));
    } catch (const std::bad_alloc&) {
        Refus(nom, "not enough memory to read the table");
    }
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

std::size_t TableParadox::NombreEnregistrements() const { return static_cast<std::size_t>(impl_->nombre); }

ValeurParadox TableParadox::Valeur(std::size_t enregistrement, std::size_t champ) const {
    if (enregistrement >= impl_->nombre || champ >= impl_->champs.size()) throw RangeError();
    const ChampParadox& c = impl_->champs[champ];
    const std::uint8_t* p = impl_->Enregistrement(enregistrement) + impl_->decalages[champ];
    const std::size_t n = static_cast<std::size_t>(c.Taille);
    bool nul = true;
    for (std::size_t i = 0; i < n && nul; ++i) nul = p[i] == 0;
    if (nul) return std::monostate{};
    switch (c.Type) {
        case TypeParadox::Alpha: return impl_->Texte(p, n);
        case TypeParadox::Short: return static_cast<std::int32_t>(DecodeShort(p));
        case TypeParadox::Long:
        case TypeParadox::Autoinc: return DecodeLong(p);
        case TypeParadox::Date: return DateParadox{DecodeLong(p)};
        case TypeParadox::Number: return DecodeNumber(p);
        case TypeParadox::Money: return MonnaieParadox{DecodeNumber(p)};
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
