// The importer refuses hostile CSV files in bounded memory: each case runs in
// a child process whose address space is limited to 512 MB, so a reader that
// held the file, or a record of millions of cells, would die there instead of
// answering with its own message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tools/import/Import.h"

namespace sm::import {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLimiteePossible = false;  // the sanitizers reserve terabytes of address space
#else
constexpr bool kLimiteePossible = true;
#endif

// Runs f in a child limited to `octets` of address space; returns what the
// child wrote to the pipe ("killed" when it did not end normally).
std::string SousLimite(std::size_t octets, const std::function<std::string()>& f) {
    int tube[2];
    if (::pipe(tube) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(tube[0]);
        rlimit r{octets, octets};
        ::setrlimit(RLIMIT_AS, &r);
        std::string m;
        try {
            m = f();
        } catch (const std::exception& e) {
            m = std::string("exception: ") + e.what();
        }
        (void)!::write(tube[1], m.data(), m.size());
        ::_exit(0);
    }
    ::close(tube[1]);
    std::string m;
    char b[4096];
    for (ssize_t n; (n = ::read(tube[0], b, sizeof b)) > 0;) m.append(b, std::size_t(n));
    ::close(tube[0]);
    int etat = 0;
    ::waitpid(pid, &etat, 0);
    if (!WIFEXITED(etat)) return "killed";
    return m;
}

class MemoireImport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kLimiteePossible) GTEST_SKIP() << "no address-space limit under a sanitizer";
        dossier_ = fs::temp_directory_path() / ("sm-memoire-" + std::to_string(::getpid()));
        fs::create_directories(dossier_ / "out");
        std::ofstream(dossier_ / "nodes.csv") << "Index_URL,URL\n16,http://a/\n";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dossier_, ec);
    }
    std::string Importe(const fs::path& liens) {
        return SousLimite(512u << 20, [&] {
            try {
                ImporteSite(liens.string(), (dossier_ / "nodes.csv").string(), (dossier_ / "out").string(), false);
                return std::string("(accepted)");
            } catch (const ErreurImport& e) {
                return std::string(e.what());
            }
        });
    }
    fs::path dossier_;
};

TEST_F(MemoireImport, OneLineOf64MiBCommas) {
    const fs::path f = dossier_ / "virgules.csv";
    {
        std::ofstream o(f, std::ios::binary);
        o << "Index_URL,Index_URL_liee,Force_lien\n";
        const std::string bloc(1 << 20, ',');
        for (int i = 0; i < 64; ++i) o << bloc;
        o << "\n";
    }
    EXPECT_EQ(Importe(f), f.string() + ":2: expected 3 cells, found 67108865");
    EXPECT_TRUE(fs::is_empty(dossier_ / "out"));
}

TEST_F(MemoireImport, AnUnclosedQuoteRunningThroughA4GiBFile) {
    const fs::path f = dossier_ / "enorme.csv";
    {
        std::ofstream o(f, std::ios::binary);
        o << "Index_URL,Index_URL_liee,Force_lien\n1,2,\"";
    }
    fs::resize_file(f, 4ull << 30);  // sparse: the rest reads as NUL bytes
    EXPECT_EQ(Importe(f), f.string() + ":2: field longer than 1048576 bytes");
}

TEST_F(MemoireImport, MillionsOfGoodRowsAreCountedNotKept) {
    const fs::path f = dossier_ / "lignes.csv";
    {
        std::ofstream o(f, std::ios::binary);
        o << "Index_URL,Index_URL_liee,Force_lien\n";
        std::string bloc;
        for (int i = 0; i < 100000; ++i) bloc += "16,17,1\n";
        for (int i = 0; i < 50; ++i) o << bloc;  // 5 million rows, 40 MB
    }
    const std::string m = Importe(f);
    EXPECT_NE(m.find("5000000 links, the tables hold at most 1000"), std::string::npos) << m;
    EXPECT_TRUE(fs::is_empty(dossier_ / "out"));
}

}  // namespace
}  // namespace sm::import
