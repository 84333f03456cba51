#pragma once
// A file of links read into the site graph on two threads: one reads and
// parses the file (site/Lecteurs.h), the other numbers the URLs and counts
// the pairs (site/Graphe.h), the rows passing between them in batches, in
// their order. The graph, the counts and the errors are exactly those of
// reading the file and handing each row to GrapheSite::Ajoute in turn; on a
// machine of one processor, or where no thread can be started, that is what
// is done.
#include <string>

#include "site/Graphe.h"
#include "site/Lecteurs.h"

namespace sm::site {

// Reads `chemin` (named `nom` in messages) into `g` (Termine not called).
// Throws ErreurLecture as LitAretes does.
BilanLecture LitDansLeGraphe(const std::string& chemin, const std::string& nom, const OptionsLecture& options,
                             GrapheSite& g);

}  // namespace sm::site
