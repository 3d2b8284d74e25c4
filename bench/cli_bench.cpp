// Times tintora-cli's list, set and patch on an 8 MiB image beside cp of the same file, in the
// same run and folder, and prints one table in the style of tintora_bench.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef TINTORA_CLI
#define TINTORA_CLI ""
#endif

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Times in milliseconds.
struct Spread {
    double median, min, max;
};

// Takes the samples by value, so sorting leaves the caller's list as it was. At least one value is
// needed, since front() and back() of an empty vector are undefined; main keeps to this with runs
// of 1 or more and by skipping rows that have no subject.
Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the two middle values: 1, 2, 4, 9 gives (2 + 4) / 2 = 3. The default
    // 15 runs take values[7] as it is.
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

std::string text(const Spread &s)
{
    char out[64];
    std::snprintf(out, sizeof out, "%.2f [%.2f-%.2f]", s.median, s.min, s.max);
    return out;
}

// Runs each command line to its end, with its output thrown away; milliseconds of wall time.
double run(const std::vector<std::string> &commands)
{
    // The clock starts before the first command is split and stops after the last one has ended,
    // so a row with two commands, such as cp then sync, gets their sum.
    const Clock::time_point start = Clock::now();
    for (const std::string &command : commands) {
        // Words are split at single spaces with no quoting, so neither the cli path nor a file
        // name may contain a space.
        std::vector<std::string> words;
        std::size_t at = 0;
        while (at < command.size()) {
            // find gives npos for the last word, and min turns that into the end of the string.
            // "cp a b" has 6 characters: its words start at 0, 3 and 5, then at becomes 7 and the
            // loop ends.
            const std::size_t end = std::min(command.find(' ', at), command.size());
            words.push_back(command.substr(at, end - at));
            at = end + 1;
        }
        // These pointers lead into words, which must not change until the process has been
        // spawned.
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output is redirected; a command's error messages still reach the terminal.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        // posix_spawnp looks up names without a slash in PATH, which is how cp and sync are found.
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "cannot start %s\n", argv[0]);
            std::exit(1);
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        // The time of a failed command would mean nothing in the table, so one failure ends the
        // whole benchmark.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "failed: %s\n", command.c_str());
            std::exit(1);
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An empty subject means that the row repeats the figures of the row above it beside another
// reference.
struct Row {
    std::string figure;
    std::vector<std::string> subject;
    std::string referenceName;
    std::vector<std::string> reference;
};

} // namespace

int main(int argc, char *argv[])
{
    std::string cli = TINTORA_CLI;
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        // A flag without a value falls through to the usage text. atoi gives 0 for text that is no
        // number, which max raises to 1 run.
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--cli") && i + 1 < argc)
            cli = argv[++i];
        else {
            std::printf("usage: cli_bench [--runs N] [--cli PATH]\n");
            return !std::strcmp(argv[i], "--help") ? 0 : 2;
        }
    }
    // The build folder lies on the disk the user's files would; TMPDIR may be memory.
    std::string folder = "cli-bench-XXXXXX";
    // mkdtemp writes the final name over the X's, so folder holds the real path afterwards. The
    // path is relative to the current directory.
    if (!mkdtemp(&folder[0])) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string rom = folder + "/image.gbc", edited = folder + "/edited.gbc";
    {
        std::vector<char> bytes(8u << 20);
        // i * 131 alone repeats every 256 bytes; i >> 9 adds one more for every 512 bytes. Byte 0
        // is 0, while byte 512 is 67072 + 1, which masks to 1.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xFF);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the first command reads it.
        std::ofstream(rom, std::ios::binary).write(bytes.data(), bytes.size());
    }
    // Untimed: it makes edited.gbc, which the in-place set and both patch rows need to exist.
    run({cli + " set " + rom + " 12 #ffffff #a0a0a0 #505050 #000000 -o " + edited});

    const std::string cp = "cp " + rom + " " + folder + "/copy.gbc";
    const std::string sync = "sync " + folder + "/copy.gbc";
    const std::vector<Row> rows = {
        {"list, 8 MiB (ms)", {cli + " list " + rom}, "cp of the file", {cp}},
        {"list --json, 8 MiB (ms)", {cli + " list --json " + rom}, "cp of the file", {cp}},
        {"set -o OUT, 8 MiB (ms)",
         {cli + " set " + rom + " 1 #ffffff $1234 0x7fff #000000 -o " + folder + "/out.gbc"},
         "cp of the file",
         {cp}},
        {"  same, for context", {}, "cp + sync of the file", {cp, sync}},
        {"set in place, 8 MiB (ms)",
         {cli + " set " + edited + " 2 #ffffff $1234 0x7fff #000000"},
         "cp of the file",
         {cp}},
        {"  same, for context", {}, "cp + sync of the file", {cp, sync}},
        {"patch .ips, 8 MiB (ms)",
         {cli + " patch " + rom + " " + edited + " " + folder + "/p.ips"},
         "cp of the file",
         {cp}},
        {"patch .bps, 8 MiB (ms)",
         {cli + " patch " + rom + " " + edited + " " + folder + "/p.bps"},
         "cp of the file",
         {cp}},
    };

    struct Result {
        Spread subject, reference;
    };
    std::vector<Result> results;
    Spread last{};
    for (const Row &row : rows) {
        std::fprintf(stderr, "cli_bench: %s\n", row.figure.c_str());
        std::vector<double> subject, reference;
        // Subject and reference take turns within each round, so a slow change in the machine's
        // load falls on both.
        for (int r = 0; r < runs; ++r) {
            if (!row.subject.empty())
                subject.push_back(run(row.subject));
            reference.push_back(run(row.reference));
        }
        // last carries over to a row without a subject, so the first row must have one.
        if (!subject.empty())
            last = spreadOf(subject);
        results.push_back({last, spreadOf(reference)});
    }

    char when[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::printf("tintora-cli benchmark, %s; an 8 MiB image in the build folder\n", when);
    std::printf("%d runs a figure, each a whole process; median [min-max]; ratio = tintora-cli "
                "/ reference\n\n",
                runs);
    const char *line = "|------------------------------|------------------------------|"
                       "-----------------------|------------------------------|-------|\n";
    std::printf("| %-28s | %-28s | %-21s | %-28s | %-5s |\n", "Figure",
                "tintora-cli median [min-max]", "Reference", "median [min-max]", "Ratio");
    std::printf("%s", line);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        char ratio[16];
        // 30 ms against 20 ms prints 1.50x; above 1 the reference is the faster one.
        std::snprintf(ratio, sizeof ratio, "%.2fx",
                      results[i].subject.median / results[i].reference.median);
        std::printf("| %-28s | %-28s | %-21s | %-28s | %-5s |\n", rows[i].figure.c_str(),
                    text(results[i].subject).c_str(), rows[i].referenceName.c_str(),
                    text(results[i].reference).c_str(), ratio);
    }
    // rmdir removes only an empty folder, so a new output file in rows must be added to this list
    // too.
    for (const char *name : {"image.gbc", "edited.gbc", "copy.gbc", "out.gbc", "p.ips", "p.bps"})
        std::remove((folder + "/" + name).c_str());
    rmdir(folder.c_str());
    return 0;
}
