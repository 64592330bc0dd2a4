#pragma once
// The zip archives the program must list or refuse, with what it prints for
// each: one table for the command line, the Windows build and the page.

#include <string>
#include <vector>

#include "story.hpp"

namespace fixture {

struct zip_case {
    std::string what;
    std::string file;  // the archive's name, as the program is given it
    bytes zip;
    std::string out;   // standard output, exactly
    std::string err;   // standard error, exactly
    int status;
};

std::vector<zip_case> zip_cases();

}  // namespace fixture
