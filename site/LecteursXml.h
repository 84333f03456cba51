#pragma once
// GraphML and GEXF through libxml2's streaming reader (see site/Lecteurs.h
// for what is read from each).
#include <istream>
#include <string>

#include "site/Lecteurs.h"

namespace sm::site {

// `encodage` names the text's encoding when it is known to differ from what
// the document declares (UTF-16 converted to UTF-8 on the way); null: the
// document's own.
BilanLecture LitXmlAretes(std::istream& entree, const std::string& nom, FormatAretes format, const RecoitArete& recoit,
                          const RecoitPage& page = {}, const char* encodage = nullptr);

}  // namespace sm::site
