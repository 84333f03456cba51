#pragma once
// The table component the load reads through: open a named table in a
// directory, walk its records once from the first, read fields by name.
// Backed by the project's own read-only Paradox reader.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sm {

class TableParadox;  // a parsed, validated table (ParadoxLecture.h)

// A field value of the current record, read as the caller asks.
class TField {
public:
    TField(const TableParadox* table, std::size_t enregistrement, std::size_t champ)
        : table_(table), enregistrement_(enregistrement), champ_(champ) {}
    std::int32_t AsInteger() const;  // NULL -> 0; a real is truncated toward zero
    double AsFloat() const;          // NULL -> 0
    std::string AsString() const;    // NULL -> ""; UTF-8

private:
    const TableParadox* table_;
    std::size_t enregistrement_;
    std::size_t champ_;
};

class TTable {
public:
    TTable(std::string databaseName, std::string tableName);
    ~TTable();
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;

    std::string DatabaseName;  // the directory, "." for the working directory
    std::string TableName;     // file name, for example "tablelien.DB"

    void Open();  // does nothing when already open
    void Close();
    bool Active() const;

    void First();
    void Next();
    bool Eof() const;  // true once the last record has been passed

    // Throws DatabaseError("Field 'NAME' not found"); names match without regard to case.
    TField FieldByName(std::string_view nom) const;

private:
    std::unique_ptr<TableParadox> table_;
    std::size_t courant_ = 0;
};

}  // namespace sm
