#pragma once
// The command line of sitemosaic-crawl.
#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace sm::crawl {

// args excludes the program name. `arret` (may be null) stops the crawl
// cleanly when set (the program sets it on SIGINT). Returns the exit status:
// 0 crawled, 1 nothing crawled or files not written, 2 wrong command line,
// 130 interrupted (the files are written all the same).
int Principal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const std::atomic<bool>* arret, bool terminal);

}  // namespace sm::crawl
