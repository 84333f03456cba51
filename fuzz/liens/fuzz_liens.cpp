// libFuzzer entry point for the link extraction: any bytes as a page body,
// read whole and in pieces (the first byte sets the piece size).
// Properties: the same links both ways, never more than the bound, and every
// link an http(s) URL in its normal form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crawl/Liens.h"
#include "site/Url.h"

namespace {

void Faute(const char* quoi) {
    std::fprintf(stderr, "%s\n", quoi);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille == 0) return 0;
    const std::size_t morceau = 1 + donnees[0] % 64;
    const std::string_view html(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
    const std::string page = "http://h.example/dir/page.html";
    constexpr std::size_t kMax = 50;

    sm::crawl::PageAnalysee entiere = sm::crawl::ExtraitLiens(html, page, kMax);
    sm::crawl::ExtracteurLiens e(page, kMax);
    for (std::size_t i = 0; i < html.size(); i += morceau)
        e.Ajoute(html.data() + i, std::min(morceau, html.size() - i));
    sm::crawl::PageAnalysee parMorceaux = e.Termine();

    if (entiere.liens.size() > kMax) Faute("more links than the bound");
    if (entiere.liens.size() != parMorceaux.liens.size() || entiere.canonique != parMorceaux.canonique)
        Faute("pieces and whole differ");
    for (std::size_t i = 0; i < entiere.liens.size(); ++i) {
        const auto& l = entiere.liens[i];
        if (l.url != parMorceaux.liens[i].url || l.nofollow != parMorceaux.liens[i].nofollow)
            Faute("pieces and whole differ");
        if (l.url.rfind("http://", 0) != 0 && l.url.rfind("https://", 0) != 0) Faute("not a web URL");
        if (sm::site::NormaliseUrl(l.url) != l.url) Faute("not in normal form");
    }
    return 0;
}
