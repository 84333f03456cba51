#pragma once
// Whole files and folders as values, for tests that compare what a program
// wrote or patch what it will read.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace sm::test {

// The file's bytes; empty when it cannot be read.
std::string LitFichier(const std::filesystem::path& chemin);
std::vector<std::uint8_t> LitOctets(const std::filesystem::path& chemin);

// Replaces the file's contents; throws when they cannot be written.
void EcritFichier(const std::filesystem::path& chemin, const std::string& octets);
void EcritOctets(const std::filesystem::path& chemin, const std::vector<std::uint8_t>& octets);

// The names of the folder's entries.
std::set<std::string> Noms(const std::filesystem::path& dossier);

}  // namespace sm::test
