// The crawler's link extraction (ExtraitLiens) on each file given: bytes,
// links found and CPU time, one line per file, then the total.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "crawl/Liens.h"

int main(int argc, char** argv) {
    double total = 0;
    size_t octets = 0, liens = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string html = ss.str();
        const std::clock_t debut = std::clock();
        const auto page = sm::crawl::ExtraitLiens(html, "http://h.example/d/p.html", 1000000);
        const double s = double(std::clock() - debut) / CLOCKS_PER_SEC;
        total += s;
        octets += html.size();
        liens += page.liens.size();
        if (argc <= 4) std::printf("%s: %zu bytes, %zu links, %.3f s CPU\n", argv[i], html.size(), page.liens.size(), s);
    }
    std::printf("%d files, %zu bytes, %zu links, %.3f s CPU\n", argc - 1, octets, liens, total);
}
