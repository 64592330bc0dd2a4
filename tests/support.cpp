#include "support.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fixture {

std::string story::write(const std::string& name) const
{
    return write_file(name, image);
}

std::filesystem::path temp_dir()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "global";
    for (char& c : name)
        if (c == '/')
            c = '_';
    auto dir = std::filesystem::temp_directory_path() / ("lexidump-tests-" + std::to_string(getpid())) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

std::string write_file(const std::string& name, const bytes& data)
{
    auto path = temp_dir() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path.string();
}

result run_as(const std::string& argv0, const std::vector<std::string>& args)
{
    auto dir = temp_dir();
    auto out_path = dir / "stdout";
    auto err_path = dir / "stderr";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(LEXIDUMP_BIN, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {slurp(out_path), slurp(err_path), code};
}

result run(const std::vector<std::string>& args)
{
    return run_as(LEXIDUMP_BIN, args);
}

result run_on(const std::vector<std::string>& options, const std::string& file)
{
    std::vector<std::string> args = options;
    args.push_back(file);
    return run(args);
}

result run_shell(const std::string& command)
{
    auto out = temp_dir() / "shell.out";
    auto err = temp_dir() / "shell.err";
    std::string line = "{ " + command + "; } >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(line.c_str());
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return {slurp(out), slurp(err), code};
}

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

}  // namespace fixture
