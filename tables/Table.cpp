/*
 * Gives a loop over the records of one Paradox table a cursor and typed access to fields. Opening
 * builds a path and hands it to the reader, which does the parsing; the cursor is then just a
 * record index that moves forward or returns to the first record. Looking up a field by name
 * yields a small value holding the table pointer, the index and the field number, and the record
 * is decoded only when that value is converted. Conversions check the declared field type before
 * the value, so a mismatch throws even on NULL.
 */
#include "tables/Table.h"

#include "base/Arith.h"
#include "base/Erreurs.h"
#include "tables/ParadoxLecture.h"

namespace sm {

namespace {

const char* NomType(TypeParadox t) {
    switch (t) {
        case TypeParadox::Alpha: return "Alpha";
        case TypeParadox::Date: return "Date";
        case TypeParadox::Short: return "Short";
        case TypeParadox::Long: return "Long Integer";
        case TypeParadox::Money: return "Money";
        case TypeParadox::Number: return "Number";
        case TypeParadox::Logical: return "Logical";
        case TypeParadox::MemoBlob: return "Memo";
        case TypeParadox::Blob: return "Binary";
        case TypeParadox::FmtMemo: return "Formatted Memo";
        case TypeParadox::Ole: return "OLE";
        case TypeParadox::Graphic: return "Graphic";
        case TypeParadox::Time: return "Time";
        case TypeParadox::Timestamp: return "Timestamp";
        case TypeParadox::Autoinc: return "Autoincrement";
        case TypeParadox::Bcd: return "BCD";
        case TypeParadox::Bytes: return "Bytes";
    }
    // Reached only by a code that matches no enumerator.
    return "unknown";
}

bool TypeEntier(TypeParadox t) {
    return t == TypeParadox::Short || t == TypeParadox::Long || t == TypeParadox::Autoinc;
}
bool TypeReel(TypeParadox t) { return t == TypeParadox::Number || t == TypeParadox::Money; }

}  // namespace

// ---- TField ------------------------------------------------------------------

namespace {

// Refers to the field description inside the table, so it must not outlive that table.
struct Lu {
    const ChampParadox& champ;
    ValeurParadox valeur;
};

// The value under the cursor. Past the last record the cursor stays on it, as
// a dataset's does; a table without records reads NULL.
Lu LitChamp(const TableParadox* table, std::size_t enregistrement, std::size_t champ) {
    const ChampParadox& c = table->Champs().at(champ);
    const std::size_t n = table->NombreEnregistrements();
    if (n == 0) return {c, std::monostate{}};
    // With 3 records and the cursor at 3, this reads record 2. The test for zero records must come
    // first, since n - 1 would wrap around.
    return {c, table->Valeur(std::min(enregistrement, n - 1), champ)};
}

[[noreturn]] void MauvaisType(const TableParadox* table, const ChampParadox& c, const char* comme) {
    throw DatabaseError("Field '" + c.Nom + "' of table '" + table->Nom() + "' is of type " + NomType(c.Type) +
                        " and cannot be read as " + comme);
}

}  // namespace

std::int32_t TField::AsInteger() const {
    Lu lu = LitChamp(table_, enregistrement_, champ_);
    if (TypeEntier(lu.champ.Type)) {
        if (auto* i = std::get_if<std::int32_t>(&lu.valeur)) return *i;
        // NULL arrives as std::monostate, so get_if finds no integer.
        return 0;
    }
    if (TypeReel(lu.champ.Type)) {
        // A real is truncated toward zero; NaN, infinities and values no
        // 32-bit integer holds raise the program's own errors.
        if (auto* r = std::get_if<double>(&lu.valeur)) return Trunc32(*r);
        // Money is decoded to its own wrapper type, not to a plain double, hence the second
        // lookup.
        if (auto* m = std::get_if<MonnaieParadox>(&lu.valeur)) return Trunc32(m->Valeur);
        return 0;
    }
    MauvaisType(table_, lu.champ, "an integer");
}

double TField::AsFloat() const {
    Lu lu = LitChamp(table_, enregistrement_, champ_);
    if (TypeEntier(lu.champ.Type)) {
        if (auto* i = std::get_if<std::int32_t>(&lu.valeur)) return *i;
        return 0.0;
    }
    if (TypeReel(lu.champ.Type)) {
        if (auto* r = std::get_if<double>(&lu.valeur)) return *r;
        if (auto* m = std::get_if<MonnaieParadox>(&lu.valeur)) return m->Valeur;
        return 0.0;
    }
    MauvaisType(table_, lu.champ, "a number");
}

std::string TField::AsString() const {
    Lu lu = LitChamp(table_, enregistrement_, champ_);
    if (lu.champ.Type != TypeParadox::Alpha) MauvaisType(table_, lu.champ, "text");
    if (auto* s = std::get_if<std::string>(&lu.valeur)) return *s;
    return {};
}

// ---- TTable ------------------------------------------------------------------

TTable::TTable(std::string databaseName, std::string tableName)
    : DatabaseName(std::move(databaseName)), TableName(std::move(tableName)) {}

// Defined here because TableParadox is incomplete in the header and unique_ptr needs the full type
// to delete it.
TTable::~TTable() = default;

void TTable::Open() {
    if (table_) return;
    // For example ".\" becomes ".", and the table "tablelien.DB" is opened as "./tablelien.DB".
    std::string repertoire = DatabaseName;
    // ".\" names the working directory the Windows way.
    while (!repertoire.empty() && repertoire.back() == '\\') repertoire.pop_back();
    std::string chemin;
    if (repertoire.empty()) chemin = DatabaseName.empty() ? TableName : "./" + TableName;
    else if (repertoire.back() == '/') chemin = repertoire + TableName;
    else chemin = repertoire + "/" + TableName;
    // If this throws, table_ stays null and the table still counts as closed.
    table_ = TableParadox::OuvreFichier(chemin);
    courant_ = 0;
}

void TTable::Close() {
    table_.reset();
    courant_ = 0;
}

bool TTable::Active() const { return table_ != nullptr; }

namespace {
[[noreturn]] void Fermee(const std::string& nom) {
    throw DatabaseError("Table '" + nom + "' is closed: cannot perform this operation on a closed table");
}
}  // namespace

void TTable::First() {
    if (!table_) Fermee(TableName);
    courant_ = 0;
}

void TTable::Next() {
    if (!table_) Fermee(TableName);
    // Stopping at the record count keeps Eof true however often Next is called.
    if (courant_ < table_->NombreEnregistrements()) ++courant_;
}

// A closed table reports the end instead of throwing, unlike First and Next.
bool TTable::Eof() const { return !table_ || courant_ >= table_->NombreEnregistrements(); }

TField TTable::FieldByName(std::string_view nom) const {
    if (!table_) Fermee(TableName);
    auto i = table_->IndiceChamp(nom);
    if (!i) throw DatabaseError("Field '" + std::string(nom) + "' not found");
    // The field keeps a raw pointer and a copy of the position: it must be read before Close, and
    // a later Next does not move it.
    return TField(table_.get(), courant_, *i);
}

}  // namespace sm
