#pragma once
// The command line of sitemosaic-import.
#include <ostream>
#include <string>
#include <vector>

namespace sm::import {

// args excludes the program name. Returns the exit status: 0 done, 1 refused
// input or failed write, 2 wrong command line.
int Principal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace sm::import
