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
// auto     XML when the first non-blank byte is '<' (GraphML or GEXF by the
//          root element), else inlinks when the header starts with
//          Type,Source,Destination, else csv.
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

namespace sm::site {

enum class FormatAretes { Auto, Csv, Inlinks, GraphML, Gexf };

const char* NomFormat(FormatAretes f);

class ErreurLecture : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionsLecture {
    FormatAretes Format = FormatAretes::Auto;
    std::string ColonneSource, ColonneCible, ColonnePoids;  // empty: found by name
};

// One link as the file gives it.
struct AreteLue {
    std::string_view Source, Cible;
    double Poids = 1;
};

struct BilanLecture {
    FormatAretes Format = FormatAretes::Auto;  // the format read
    std::size_t Lignes = 0;                    // rows or edges read
    std::map<std::string, std::size_t> Ignorees;  // rows skipped, by cause
};

using RecoitArete = std::function<void(const AreteLue&)>;

// Reads `chemin` (named `nom` in messages). Throws ErreurLecture.
BilanLecture LitAretes(const std::string& chemin, const std::string& nom, const OptionsLecture& options,
                       const RecoitArete& recoit);
// The same from a stream (tests, fuzzing); the XML formats read it whole.
BilanLecture LitAretesFlux(std::istream& entree, const std::string& nom, const OptionsLecture& options,
                           const RecoitArete& recoit);

}  // namespace sm::site
