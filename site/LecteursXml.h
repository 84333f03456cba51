#pragma once
// GraphML and GEXF through libxml2's streaming reader (see site/Lecteurs.h
// for what is read from each).
#include <istream>
#include <string>

#include "site/Lecteurs.h"

namespace sm::site {

BilanLecture LitXmlAretes(std::istream& entree, const std::string& nom, FormatAretes format, const RecoitArete& recoit);

}  // namespace sm::site
