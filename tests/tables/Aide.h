#pragma once
// Helpers shared by the table-layer tests.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sm::test {

// A fresh directory under the system's temporary directory, removed at the end.
class RepertoireTemporaire {
public:
    RepertoireTemporaire() {
        std::string modele = (std::filesystem::temp_directory_path() / "sm-tables-XXXXXX").string();
        chemin_ = mkdtemp(modele.data());
    }
    ~RepertoireTemporaire() { std::filesystem::remove_all(chemin_); }
    std::string operator/(const std::string& nom) const { return (chemin_ / nom).string(); }
    const std::filesystem::path& Chemin() const { return chemin_; }

private:
    std::filesystem::path chemin_;
};

inline std::vector<std::uint8_t> LitOctets(const std::string& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void EcritOctets(const std::string& chemin, const std::vector<std::uint8_t>& octets) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(octets.data()), static_cast<std::streamsize>(octets.size()));
}

}  // namespace sm::test
