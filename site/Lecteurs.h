#pragma once
// Readers of the link data users have: URL edge lists (CSV), the per-link
// exports of SEO crawlers ("inlinks"), and the GraphML and GEXF files of
// graph tools. Each streams its file once and hands every link, as the two
// URLs as the file spells them and a strength, to the caller; nothing of the file is kept
// but what the format needs (for the XML formats, each node's URL by id).
//
// csv      a header row, then one link a row. The columns are found by name
//          without regard to case or surrounding spaces: source, from, src,
//          source url, from url; target, to, destination, dest, target url,
//          to url; weight, count, strength (optional, default 1). The
//          --source-col/--target-col/--weight-col names win over these. The
//          separator (comma, semicolon or tab) is the one the header line
//          holds most of, outside quotes; comma on a tie.
// inlinks  a header starting Type,Source,Destination: one row per link that
//          a crawler found. Only rows of type Hyperlink count, one each; the
//          others (Image, CSS, JavaScript, Canonical, ...) are skipped and
//          counted by type.
// graphml  <node id> with a <data> whose key is named url (else label) gives
//          the node's URL (else the id itself); <edge source target> with a
//          <data> keyed weight gives the strength (default 1).
// gexf     <node id label> with an <attvalue> for the attribute titled url
//          gives the URL (else the label, else the id); <edge source target
//          weight> (default 1).
// wget2    the table of fetched URLs that wget2 --stats-site=csv:FILE writes
//          (header ID,ParentID,URL,Status,...): each row links the URL of
//          the row ParentID names to its own URL, once (a parent of 0 is
//          the start); HTTP status given to the pages callback.
// auto     XML when the first non-blank byte is '<' (GraphML or GEXF by the
//          root element), else inlinks when the header starts with
//          Type,Source,Destination, wget2 when it starts with ID,ParentID,URL,
//          else csv.
//
// Every CSV form: the separator (comma, semicolon or tab) is the one the
// header holds most of; a title line above the header (one cell, no
// separator, e.g. "All Inlinks") is skipped with a note; a UTF-16 file with
// its byte order mark (a spreadsheet's "Unicode text", either byte order) is
// read as UTF-8, converted as it streams, as is UTF-8 with a byte order mark.
// A cell that a spreadsheet tool guarded with a leading single quote reads
// as it was (csv::SansGardeTableur). With OptionsLecture::Base, relative
// URLs ("/library/os.html") are resolved against it as a browser resolves a
// link on that page.
//
// A malformed file (bad CSV quoting, a strength that is not a number >= 0, a
// header without the needed columns, XML that does not parse) is refused at
// the first fault with ErreurLecture "FILE:LINE: what".
#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Erreurs.h"

namespace sm::site {

enum class FormatAretes { Auto, Csv, Inlinks, GraphML, Gexf, Wget2 };

const char* NomFormat(FormatAretes f);

class ErreurLecture : public Erreur {
public:
    using Erreur::Erreur;
};

struct OptionsLecture {
    FormatAretes Format = FormatAretes::Auto;
    std::string ColonneSource, ColonneCible, ColonnePoids;  // empty: found by name
    std::string Base;  // a web URL against which relative URLs are resolved; empty: none
};

// One link as the file gives it.
struct AreteLue {
    std::string_view Source, Cible;
    double Poids = 1;
};

// What a file says of one page, as it spells it; empty (0 for the status)
// where it says nothing.
struct PageLue {
    std::string_view Url, Titre, Type;
    int Statut = 0;  // HTTP status
};

struct BilanLecture {
    FormatAretes Format = FormatAretes::Auto;  // the format read
    std::size_t Lignes = 0;                    // rows or edges read
    std::map<std::string, std::size_t> Ignorees;  // rows skipped, by cause
    std::vector<std::string> Notes;               // "FILE:LINE: ..." on what was read differently
};

using RecoitArete = std::function<void(const AreteLue&)>;
using RecoitPage = std::function<void(const PageLue&)>;

// Reads `chemin` (named `nom` in messages). Throws ErreurLecture. `page`,
// when given, receives what the file says of its pages: wget2's status;
// GraphML and GEXF nodes with both a URL and a label or title.
BilanLecture LitAretes(const std::string& chemin, const std::string& nom, const OptionsLecture& options,
                       const RecoitArete& recoit, const RecoitPage& page = {});
// The same from a stream (tests, fuzzing); the XML formats read it whole.
BilanLecture LitAretesFlux(std::istream& entree, const std::string& nom, const OptionsLecture& options,
                           const RecoitArete& recoit, const RecoitPage& page = {});

// A file of pages, one a row: our crawler's pages.csv (url, status,
// content_type, ..., canonical[, title]), the "internal" exports of SEO
// crawlers (Address, Status Code, Content Type, Title 1), or any CSV with a
// url or address column (the reduction report, cells.csv). Columns by name
// without regard to case: url or address; status code or status (a whole
// number; other text is no status); content_type or content type; title or
// title 1. Rows without a URL are skipped and counted. Throws ErreurLecture.
BilanLecture LitPages(const std::string& chemin, const RecoitPage& recoit);
BilanLecture LitPagesFlux(std::istream& entree, const std::string& nom, const RecoitPage& recoit);

}  // namespace sm::site
