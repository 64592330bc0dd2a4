// Entry point and command line.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output.hpp"
#include "platform.hpp"
#include "report.hpp"
#include "switches.hpp"

namespace lexidump {

namespace {

[[gnu::used]] const char what[] = "@(#)lexidump.cpp " __DATE__;

byte did_file = 0;
// Text reports are set apart by an empty line; a JSON line stands alone.
byte did_text = 0;
const char* prog_name = "lexidump";

[[noreturn]] void info()
{
    std::printf(
        "lexidump -- an Infocom(tm) game vocabulary dumper\n"
        "Written by the lexidump developers.\n"
        "Release 7 / Serial number 911103\n"
        "\n"
        "Display vocabulary lists from Infocom(tm) adventure game data files.\n"
        "\n"
        "Usage:  %s [-1] [-w] [-#] [-f] file...\n"
        "\n"
        "\t-1   one-column list\n"
        "\t-w   wide multiple-column list (default)\n"
        "\t-#   number vocabulary words\n"
        "\t-f   print vocabulary flags\n"
        "\n",
        prog_name);
    check_output();
    std::exit(0);
}

void parse_opt(char p)
{
    switch (p) {
    case '#':
    case 'n': numbers = 1; break;
    case 'f':
    case 'b': show_flags = 1; break;
    case 'd':
    case 'm': debug_info = 1; break;
    case 'w': columns = 0; break;
    case 'g': show_grammar = 1; break;
    case 'p': parts_of_speech = 1; break;
    case 'j': json_report = 1; break;
    case 'i': show_ifid = 1; break;
    case '?':
    case 'h': info();
    default:
        if (p >= '0' && p <= '9')
            columns = static_cast<std::int16_t>(p - '0');
        break;
    }
}

void parse(const char* parm)
{
    // A slash that starts a path rather than one option letter: without this
    // no absolute path could name a file.
    bool is_path = parm[0] == '/' && std::strchr(parm + 1, '/') != nullptr;
    if (parm[0] == '-') {
        for (const char* p = parm + 1; *p; ++p)
            parse_opt(*p);
    } else if (parm[0] == '/' && !is_path) {
        parse_opt(parm[1]);
    } else {
        if (did_text)
            between_reports();
        frob_file(parm);
        check_output();
        did_file = 1;
        did_text = !json_report;
    }
}

}  // namespace

}  // namespace lexidump

int main(int argc, char** argv)
{
    using namespace lexidump;
    terminal_output = stdout_is_terminal();
    // Elsewhere than on a terminal stdio would ask the system at the first
    // write how to buffer standard output, and take the buffer from the heap:
    // a few microseconds of a one-game run.  4096 bytes is what it picks for
    // a pipe or a file here.
    static char out_buffer[4096];
    if (!terminal_output)
        std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    json_copy = open_json_copy();
    if (argc > 0 && argv[0])
        prog_name = argv[0];
    if (argc > 1) {
        if (std::strcmp(argv[1], "?") == 0)
            info();
        for (int i = 1; i < argc; ++i)
            parse(argv[i]);
        if (did_file)
            return 0;
    }
    info();
}
