#pragma once
// Read-only access to a Paradox table (versions 3.0 to 7).
//
// The header is read and checked first, then the field list and the chain of
// data blocks are checked against the size of the file, so that a truncated
// or corrupt table is refused with a DatabaseError naming the file instead of
// being read out of bounds. Memory stays small whatever the file: a table
// whose data blocks take at most 8 MiB is read whole and the file closed at
// once; a larger one is read one block at a time and keeps its file open
// until the table is destroyed. Values are decoded on demand.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sm {

// Field type codes as stored in the table's header.
enum class TypeParadox : std::uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    MemoBlob = 0x0C,
    Blob = 0x0D,
    FmtMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    Autoinc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// The usual one-letter name of a type: A D S I $ N L M B F O G T @ + # Y.
char LettreType(TypeParadox type);

struct ChampParadox {
    std::string Nom;    // UTF-8
    TypeParadox Type;
    int Taille;         // bytes the field takes in a record
};

// A date as Paradox counts it: days from 0001-01-01, which is day 1
// (proleptic Gregorian calendar).
struct DateParadox {
    std::int32_t Jour;
    bool operator==(const DateParadox&) const = default;
};
struct MonnaieParadox {
    double Valeur;
    bool operator==(const MonnaieParadox&) const = default;
};
// A field of a type this reader does not interpret (blobs, Time, Timestamp,
// BCD, Bytes): its bytes as stored in the record.
struct BrutParadox {
    std::vector<std::uint8_t> Octets;
    bool operator==(const BrutParadox&) const = default;
};

// One decoded value. std::monostate is NULL (every byte of the field zero).
//   int32_t     Short, Long Integer, Autoincrement
//   double      Number
//   std::string Alpha, converted to UTF-8 from the table's code page
//   DateParadox, bool (Logical), MonnaieParadox, BrutParadox
using ValeurParadox = std::variant<std::monostate, std::int32_t, double, std::string, DateParadox, bool,
                                   MonnaieParadox, BrutParadox>;

// "YYYY-MM-DD" for a Paradox day number (1 = 0001-01-01). Days before day 1
// or after 9999-12-31 are written as the plain number in parentheses.
std::string DateEnTexte(std::int32_t jour);

class TableParadox {
public:
    // Reads the file at chemin (never writes it). Throws DatabaseError naming
    // the file when it is missing, not a regular file (a FIFO, a socket, a
    // device or a directory is refused without being waited on), unreadable,
    // not a Paradox table, encrypted, truncated or corrupt, or when memory
    // runs out.
    static std::unique_ptr<TableParadox> OuvreFichier(const std::string& chemin);
    // The same from bytes already in memory; nom names them in messages.
    // Data blocks taking more than copieMax bytes are read one block at a
    // time, as from a large file (0: always; tests and the fuzzer compare).
    static std::unique_ptr<TableParadox> DepuisOctets(std::vector<std::uint8_t> octets, std::string nom,
                                                      std::uint64_t copieMax = kCopieMax);
    // Tables whose data blocks take no more than this are read whole.
    static constexpr std::uint64_t kCopieMax = 8u << 20;

    ~TableParadox();
    TableParadox(const TableParadox&) = delete;
    TableParadox& operator=(const TableParadox&) = delete;

    const std::string& Nom() const;  // the path or name given when opening
    int IdVersion() const;           // the header's version byte, 3 to 12
    int Version() const;             // 30, 35, 40, 50 or 70
    int CodePage() const;            // the one text is read in: the header's, or 1252 when it names none
    bool Indexee() const;            // keyed table (file type 0)

    const std::vector<ChampParadox>& Champs() const;
    // Index of the field named nom, matched without regard to case.
    std::optional<std::size_t> IndiceChamp(std::string_view nom) const;

    // Records in the order of the chain of data blocks.
    std::size_t NombreEnregistrements() const;
    // Throws RangeError when an index is out of range.
    ValeurParadox Valeur(std::size_t enregistrement, std::size_t champ) const;
    std::vector<ValeurParadox> Enregistrement(std::size_t enregistrement) const;

private:
    struct Impl;
    explicit TableParadox(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sm
