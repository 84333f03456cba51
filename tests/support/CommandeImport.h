#pragma once
// The importer's command line run in this process, for the fixtures of its
// tests: the exit status, and what it printed kept for the checks.
#include <sstream>
#include <string>
#include <vector>

#include "tools/import/Programme.h"

namespace sm::test {

class CommandeImport {
protected:
    int Lance(const std::vector<std::string>& args) {
        std::ostringstream o, e;
        const int r = import::Principal(args, o, e);
        out_ = o.str();
        err_ = e.str();
        return r;
    }

    // The arguments as one line, to name a case in a failure's trace.
    static std::string LigneDeCommande(const std::vector<std::string>& args) {
        std::string ligne;
        for (const auto& a : args) ligne += a + " ";
        return ligne;
    }

    std::string out_, err_;  // what the last run printed on standard output and error
};

}  // namespace sm::test
