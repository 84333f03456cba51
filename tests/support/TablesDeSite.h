#pragma once
// The two tables of a site (tablelien.DB, tablenoeuds.DB) written with the
// project's own writer into a folder, and the small sites the tests share.
#include <filesystem>
#include <vector>

#include "tables/EcritureParadox.h"
#include "tables/SchemaSite.h"

namespace sm::test {

// Records: {Index_URL, Index_URL_liee, Force_lien} and {Index_URL, URL}.
void EcritLiens(const std::filesystem::path& dossier, const std::vector<Enregistrement>& liens,
                const std::vector<DefChamp>& champs = schema::ChampsLiens());
void EcritNoeuds(const std::filesystem::path& dossier, const std::vector<Enregistrement>& noeuds,
                 const std::vector<DefChamp>& champs = schema::ChampsNoeuds(schema::kLargeurUrlMax),
                 int codePage = schema::kCodePage);

// Pages 1 to `dernier`, page k at http://site.example/pagek, in a URL field of 80 bytes.
void EcritNoeudsNumerotes(const std::filesystem::path& dossier, int dernier);

// A site of 40 pages: the home page 16 links to twelve sections, each section
// to a few pages. The window's runs use it where the bundled example tables
// are absent.
void EcritSiteExemple(const std::filesystem::path& dossier);

// A site of 20 pages: page 16 links to pages 1 to 12 with strengths 1 to 12,
// and a few of those link further, so every stage has something to draw.
void EcritPetitSite(const std::filesystem::path& dossier);

}  // namespace sm::test
