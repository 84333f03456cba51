#pragma once
// Any Paradox table as CSV text.
#include <ostream>
#include <string>

namespace sm::import {

// Writes a header row of field names, then one row per record in the order
// of the table's chain of data blocks, each row ended by LF. NULL is an empty
// cell; an empty non-NULL text is written "" to tell it apart. Numbers and
// money in the shortest form that reads back to the same double (inf, -inf,
// nan for the special values), dates as YYYY-MM-DD, logicals as true/false,
// fields the reader leaves undecoded (blobs, Time, Timestamp, BCD, Bytes) as
// 0x followed by their stored bytes in hexadecimal. Cells are quoted as RFC
// 4180 asks. Throws DatabaseError when the table cannot be read.
void DumpTable(const std::string& chemin, std::ostream& out);

}  // namespace sm::import
