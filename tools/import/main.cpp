/*
 * Hands the arguments, program name left out, to Principal and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/import/Programme.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return sm::import::Principal(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
