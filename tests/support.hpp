#pragma once
// Test fixtures: story files written to the test's folder, and runs of the built binary.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "story.hpp"

namespace fixture {

std::string write_file(const std::string& name, const bytes& data);
std::string slurp(const std::filesystem::path& path);
std::vector<std::string> lines_of(const std::string& text);
std::filesystem::path temp_dir();

struct result {
    std::string out;
    std::string err;
    int status;
};

result run(const std::vector<std::string>& args);
// Runs with the options first and the file last.
result run_on(const std::vector<std::string>& options, const std::string& file);
// Runs a shell command line (which may redirect or pipe the binary's
// streams itself), capturing what reaches the outer stdout and stderr.
result run_shell(const std::string& command);
// As run, with an argument zero of the caller's choosing.
result run_as(const std::string& argv0, const std::vector<std::string>& args);

}  // namespace fixture
