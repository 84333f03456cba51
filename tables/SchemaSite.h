#pragma once
// The two tables of a site, as the load reads them and the importers write
// them: their file names, their fields and the code page their text is
// written in. Every program names them through here.
#include <vector>

#include "tables/EcritureParadox.h"

namespace sm::schema {

inline constexpr const char* kTableLiens = "tablelien.DB";
inline constexpr const char* kTableNoeuds = "tablenoeuds.DB";

// The link table: the page a link starts from, the page it leads to, its strength.
inline constexpr const char* kIndexUrl = "Index_URL";
inline constexpr const char* kIndexUrlLiee = "Index_URL_liee";
inline constexpr const char* kForceLien = "Force_lien";
// The node table: a page's index (kIndexUrl) and its URL.
inline constexpr const char* kUrl = "URL";

inline constexpr int kCodePage = 1252;
inline constexpr int kLargeurUrlMax = 255;  // bytes of an Alpha field

// The fields as the importers write them: indices as Long Integers, the
// strength as a Number, the URL as Alpha of largeurUrl bytes (1 to 255).
inline std::vector<DefChamp> ChampsLiens() { return {{kIndexUrl, 'I'}, {kIndexUrlLiee, 'I'}, {kForceLien, 'N'}}; }
inline std::vector<DefChamp> ChampsNoeuds(int largeurUrl) { return {{kIndexUrl, 'I'}, {kUrl, 'A', largeurUrl}}; }

}  // namespace sm::schema
