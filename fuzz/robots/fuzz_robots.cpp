// libFuzzer entry point for the robots.txt rules: any bytes as a file, read
// for two agents, asked about a path made of the input's last bytes.
// Properties: /robots.txt is always allowed, the delay stays in 0..60, and
// an agent named by no group follows the "*" groups, i.e. the same answers
// for two such agents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crawl/Robots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(donnees), taille);
    const std::string chemin = "/" + std::string(texte.substr(taille > 40 ? taille - 40 : 0));
    const auto a = sm::crawl::ReglesRobots::Lit(texte, "zzunnamedbot-one/1.0");
    const auto b = sm::crawl::ReglesRobots::Lit(texte, "zzunnamedbot-two");
    const auto nous = sm::crawl::ReglesRobots::Lit(texte, "sitemosaic-crawl/0.1");
    for (const auto* r : {&a, &b, &nous}) {
        if (!r->Autorise("/robots.txt")) std::abort();
        if (!(r->DelaiSecondes() >= 0 && r->DelaiSecondes() <= 60)) std::abort();
        (void)r->Autorise(chemin);
    }
    // The two unnamed agents may differ only if the file names one of them.
    if (texte.find("zzunnamedbot") == std::string_view::npos &&
        (a.Autorise(chemin) != b.Autorise(chemin) || a.DelaiSecondes() != b.DelaiSecondes())) {
        std::fprintf(stderr, "two agents without a group read different rules\n");
        std::abort();
    }
    return 0;
}
