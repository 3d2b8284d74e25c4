// tintora-cli: the palettes of a cartridge image from the shell, on the same core as the window.
#include "commands.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>
#endif

namespace {

const char *const Name = "tintora-cli";

// Printed to stdout for --help and to stderr after the message for a wrong command line. It
// repeats by hand what Commands and parse() accept, so a change there needs one here.
const char *const Usage = R"(Usage: tintora-cli COMMAND ARGUMENT... [OPTION]...
Reads and writes the twelve palettes of a Game Boy Color cartridge image.

Commands:
  list ROM [--json]                  the slots: number, caption, offset, four colour words
  set ROM SLOT C1 C2 C3 C4 [-o OUT]  write the four colours of one slot
  export ROM FILE                    all twelve slots to a palette file
  import ROM FILE [-o OUT]           all twelve slots from a palette file (its first 48 colours)
  patch ORIGINAL EDITED OUT          an IPS or BPS patch that turns ORIGINAL into EDITED
  info ROM                           the cartridge header: title, flags, sizes, checksums

Options:
  -o, --output=OUT   write the changed image to OUT; without it ROM is changed in place
      --fix-checksum update the global checksum after set or import
      --json         list as one JSON object
      --help         show this help and exit
      --version      show the version and exit

SLOT is a number from 1 to 12 or a caption (Routes, Pallet, ..., Saffron City; case
ignored). A colour is #RRGGBB (each channel v >> 3), the 15-bit colour word as $XXXX or 0xXXXX
(at most 7FFF), or the Copy Colour text "#RRGGBB $XXXX", whose word wins.
Palette files by extension: .gpl (GIMP), .pal (JASC-PAL), .hex, .json; patches: .ips, .bps.
Exit status: 0 success, 1 failure, 2 wrong command line.
)";

// A wrong command line (status 2, with the usage text).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What parse() checks a command against: the exact number of arguments after the command's name,
// the synopsis quoted when that number is wrong, and which options may go with it.
struct CommandShape {
    const char *name;
    std::size_t arguments;
    const char *synopsis;
    bool output, fixChecksum, json;
};

// RunCliCommand reads request.arguments by index without checking the size, so these counts are
// what keeps it within range. It also does nothing for a name it doesn't know: a row added here
// without a branch there would end with status 0 and no work done.
const CommandShape Commands[] = {
    {"list", 1, "ROM", false, false, true},
    {"set", 6, "ROM SLOT C1 C2 C3 C4", true, true, false},
    {"export", 2, "ROM FILE", false, false, false},
    {"import", 2, "ROM FILE", true, true, false},
    {"patch", 3, "ORIGINAL EDITED OUT", false, false, false},
    {"info", 1, "ROM", false, false, false},
};

// None means that the request is filled in and checked; with the other two it may be half filled
// and must not be run.
enum class Early { None, Help, Version };

// Takes the command line apart as GNU tools do: options anywhere, "--" ends them, "-" is an
// argument. --help and --version win over everything else on the line.
Early parse(const std::vector<std::string> &args, CliRequest &request)
{
    // The command and its arguments in the order given; options may stand between them, so the
    // command is known only after the whole line was read.
    std::vector<std::string> words;
    std::vector<std::string> given; // options seen, for the check against the command
    bool optionsDone = false;
    // Shared by all spellings of the output option. An empty path must be refused, because an
    // empty request.output means changing the image in place. When the option is repeated, the
    // last path wins.
    auto setOutput = [&](const std::string &option, const std::string &path) {
        if (path.empty())
            throw UsageError("option '" + option + "' needs a file name");
        request.output = path;
        given.push_back(option);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // The test for an empty argument comes before a[0] is looked at, and the empty text is
        // kept as a word so that it counts as an argument.
        if (optionsDone || a == "-" || a.empty() || a[0] != '-') {
            words.push_back(a);
        } else if (a == "--") {
            // From here on a name such as "-x.gb" is taken as a file, not as options.
            optionsDone = true;
        } else if (a == "--help") {
            // Returning at once skips the checks below, so no command is needed beside --help.
            return Early::Help;
        } else if (a == "--version") {
            return Early::Version;
        } else if (a == "--json") {
            request.json = true;
            given.push_back(a);
        } else if (a == "--fix-checksum") {
            request.fixChecksum = true;
            given.push_back(a);
        } else if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size())
                throw UsageError("option '" + a + "' needs a file name");
            // The next argument is taken whatever it looks like: "-o --json" names a file called
            // "--json". The increment keeps the loop from reading it again.
            setOutput(a, args[++i]);
        } else if (a.compare(0, 9, "--output=") == 0) {
            // The prefix is nine characters long, so "--output=new.gb" leaves "new.gb". With
            // nothing after the sign, setOutput refuses the empty name.
            setOutput("--output", a.substr(9));
        } else if (a.size() > 2 && a[1] == 'o') {
            // The joined short form: "-onew.gb" gives "new.gb". Long options have '-' as their
            // second character and cannot match here.
            setOutput("-o", a.substr(2));
        } else {
            throw UsageError("unknown option '" + a + "'");
        }
    }
    if (words.empty())
        throw UsageError("no command given");
    request.command = words[0];
    request.arguments.assign(words.begin() + 1, words.end());
    for (const CommandShape &shape : Commands) {
        if (request.command != shape.name)
            continue;
        // Options are checked before the argument count, so a misplaced option is the error told
        // when both are wrong.
        for (const std::string &option : given) {
            const bool fits = (option == "--json" && shape.json) ||
                              (option == "--fix-checksum" && shape.fixChecksum) ||
                              ((option == "-o" || option == "--output") && shape.output);
            if (!fits)
                throw UsageError("option '" + option + "' does not go with '" + shape.name + "'");
        }
        // "set rom.gb 3" is answered with "'set' takes ROM SLOT C1 C2 C3 C4 (6 arguments), not 2".
        if (request.arguments.size() != shape.arguments)
            throw UsageError("'" + std::string(shape.name) + "' takes " + shape.synopsis + " (" +
                             std::to_string(shape.arguments) +
                             (shape.arguments == 1 ? " argument" : " arguments") + "), not " +
                             std::to_string(request.arguments.size()));
        return Early::None;
    }
    throw UsageError("unknown command '" + request.command + "'");
}

// The text of the window's error box: a full stop unless there is one.
std::string boxText(std::string message)
{
    if (message.empty() || message.back() != '.')
        message += '.';
    return message;
}

std::vector<std::string> arguments(int argc, char *argv[])
{
#ifdef _WIN32
    // The core takes UTF-8 file names on Windows; argv holds the ANSI code page's spelling.
    (void)argc;
    (void)argv;
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Starts at 1 to leave out the program's name. If the split failed, wide is null and the list
    // stays empty, which parse() reports as a missing command.
    for (int i = 1; wide && i < count; ++i) {
        // With a length of -1 the count includes the closing zero: "a.gb" needs 5 bytes, and the
        // resize below cuts the text back to 4. A failed conversion gives n = 0; the one-byte
        // buffer then ends up as an empty argument, so the later ones keep their places.
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &text[0], n, nullptr, nullptr);
        text.resize(text.size() - 1);
        args.push_back(text);
    }
    // CommandLineToArgvW hands over the pointers and texts as one block, which the caller frees
    // with LocalFree.
    LocalFree(wide);
    return args;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

} // namespace

// Works in two stages with their own exit statuses: a line that parse() refuses gives 2 and the
// usage text, and a command that throws gives 1 and a single message.
int main(int argc, char *argv[])
{
#ifdef SIGXFSZ
    // A write past the file size limit must fail with a message, not kill the tool.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CliRequest request;
    try {
        switch (parse(arguments(argc, argv), request)) {
        case Early::Help:
            std::fputs(Usage, stdout);
            // stdout is buffered, so a full disk may show only at the flush; the status then tells
            // the caller that the text didn't arrive.
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Early::Version:
            std::printf("%s %s\n", Name, TINTORA_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Early::None:
            break;
        }
    } catch (const UsageError &error) {
        std::fprintf(stderr, "%s: %s\n%s", Name, error.what(), Usage);
        return 2;
    }

    std::string message;
    try {
        RunCliCommand(request, stdout, stderr);
        // ferror catches a write that failed earlier, after which the last flush may still
        // succeed. The exception goes to the handler below, so lost output ends with status 1 like
        // other failures.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw std::runtime_error("The output could not be written");
        return 0;
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so it must be caught first; its own what() text
        // depends on the standard library.
        message = "Out of memory";
    } catch (const std::exception &error) {
        message = error.what();
    }
    std::fprintf(stderr, "%s: %s\n", Name, boxText(message).c_str());
    return 1;
}
