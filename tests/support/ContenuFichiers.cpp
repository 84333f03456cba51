#include "tests/support/ContenuFichiers.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sm::test {

std::string LitFichier(const std::filesystem::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::uint8_t> LitOctets(const std::filesystem::path& chemin) {
    const std::string o = LitFichier(chemin);
    return {o.begin(), o.end()};
}

void EcritFichier(const std::filesystem::path& chemin, const std::string& octets) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f << octets;
    if (!f) throw std::runtime_error("cannot write " + chemin.string());
}

void EcritOctets(const std::filesystem::path& chemin, const std::vector<std::uint8_t>& octets) {
    EcritFichier(chemin, std::string(octets.begin(), octets.end()));
}

std::set<std::string> Noms(const std::filesystem::path& dossier) {
    std::set<std::string> s;
    for (const auto& e : std::filesystem::directory_iterator(dossier)) s.insert(e.path().filename().string());
    return s;
}

}  // namespace sm::test
