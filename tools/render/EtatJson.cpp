/*
 * Builds the JSON object that describes a run from the shared state and the progress record. The
 * flags in the Deroulement decide field by field whether the state is read or null is written, so
 * a stage that never began cannot be mistaken for one that left empty results. Nothing in the
 * state is changed; its linked lists are walked from the head and come out in that order.
 */
#include "tools/render/EtatJson.h"

#include <cmath>

#include "data/EtatPartage.h"
#include "base/Arith.h"
#include "data/Geometrie.h"

namespace sm::render {

using Json = nlohmann::ordered_json;

namespace {

// JSON has no NaN or infinity: those are written as strings.
Json Reel(double x) {
    // NaN has to be tested by itself: it compares false with 0, and a sign test would call it
    // negative.
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    return x;
}

// The state counts from 1 and JSON arrays from 0, so c(1, 1) lands at [0][0] and c(98, 98) at
// [97][97].
Json ChampEnJson(const Champ& c) {
    Json lignes = Json::array();
    for (int u = 1; u <= 98; ++u) {
        Json ligne = Json::array();
        for (int v = 1; v <= 98; ++v) ligne.push_back(Reel(c(u, v)));
        lignes.push_back(std::move(ligne));
    }
    return lignes;
}

}  // namespace

Json EtatEnJson(const EtatPartage& etat, const Deroulement& d,
                const std::vector<std::pair<std::string, std::vector<std::string>>>& inspections,
                const std::string& cause) {
    Json j;
    j["seed"] = d.graine;
    Json terminees = Json::array();
    for (Etape e : d.terminees) terminees.push_back(NomEtape(e));
    j["stages_completed"] = std::move(terminees);
    if (d.etapeEnErreur)
        j["error"] = Json{{"stage", NomEtape(*d.etapeEnErreur)}, {"message", d.message}, {"cause", cause}};
    else
        j["error"] = nullptr;

    // The load stores the count as a whole-numbered real.
    const double n = etat.Liens(0, 1);
    // Only a finite count reaches Trunc64, since NaN or infinity has no integer value; those go
    // through Reel and become strings.
    j["liens_count"] = std::isfinite(n) ? Json(Trunc64(n)) : Reel(n);

    Json urls = Json::array();
    for (int k = 0; k <= PageMax; ++k) urls.push_back(etat.URLs[k]);
    j["urls"] = std::move(urls);

    // A stage that began with an empty list gives [], not null.
    if (d.rectanglesCommences) {
        Json rects = Json::array();
        for (const TRectMosaique* r = etat.Rectangles; r != nullptr; r = r->Suivant)
            rects.push_back(Json{{"noeud", r->Noeud}, {"x1", r->X1}, {"x2", r->X2},
                                 {"y1", r->Y1}, {"y2", r->Y2}, {"feuille", r->Feuille}});
        j["rectangles"] = std::move(rects);
    } else {
        j["rectangles"] = nullptr;
    }

    if (d.grilleCommencee) {
        Json colonnes = Json::array();
        for (int i = 1; i <= CoteGrille; ++i) {
            Json colonne = Json::array();
            for (int k = 1; k <= CoteGrille; ++k) colonne.push_back(etat.Grille(i, k));
            colonnes.push_back(std::move(colonne));
        }
        j["grille"] = std::move(colonnes);
    } else {
        j["grille"] = nullptr;
    }

    j["champ_contour"] = d.contourCommence ? ChampEnJson(etat.ChampContour) : Json(nullptr);
    j["champ_lisse"] = d.lisseCommence ? ChampEnJson(etat.ChampLisse) : Json(nullptr);
    j["champ_seuil"] = d.zonesCommencees ? ChampEnJson(etat.ChampSeuil) : Json(nullptr);

    // The same flag governs champ_seuil above, so both fields are null together.
    if (d.zonesCommencees) {
        Json ilots = Json::array();
        for (const Ilot* i = etat.Ilots; i != nullptr; i = i->IlotSuivant) {
            Json membres = Json::array();
            for (const CaseIlot* c = i->Cases; c != nullptr; c = c->Suivante) membres.push_back(Json::array({c->U, c->V}));
            ilots.push_back(std::move(membres));
        }
        j["ilots"] = std::move(ilots);
    } else {
        j["ilots"] = nullptr;
    }

    // Starts as an object so that no inspections gives {} and not null. A repeated key overwrites
    // its earlier lines.
    Json inspect = Json::object();
    for (const auto& [cle, lignes] : inspections) inspect[cle] = lignes;
    j["inspect"] = std::move(inspect);
    return j;
}

std::string TexteJson(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace sm::render
