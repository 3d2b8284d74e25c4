// Measures Tintora beside references run on the same machine in the same run. The headline
// table compares start-up with the minimal window that shows one label (what any window with
// text pays); the context table holds the empty window, GHex, idle cost and save speed.
#include "process.h"
#include "save_bench.h"
#include "xserver.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef TINTORA_PROGRAM
// Used when the build passes no path; it becomes the default of Options::tintora, which --tintora
// overrides.
#define TINTORA_PROGRAM ""
#endif
#ifndef MINIMAL_PROGRAM
#define MINIMAL_PROGRAM ""
#endif

namespace {

// The defaults hold for whatever the command line leaves out. main clears ghex and callgrind later
// when their tools are not installed, so the code after those checks must go by the two flags and
// not by what the user asked for.
struct Options {
    std::string tintora = TINTORA_PROGRAM;
    std::string minimal = MINIMAL_PROGRAM;
    std::string workFolder; // default: a new folder under TMPDIR
    int runs = 9;
    int rounds = 40;
    int idleRuns = 5;
    double idleSeconds = 10;
    int callgrindRuns = 3;
    bool ghex = true;
    bool callgrind = true;
    bool keep = false;
};

const char *const Usage =
    "usage: tintora_bench [options]\n"
    "  --tintora PATH        the program to measure (default: the one built beside this)\n"
    "  --minimal PATH        the minimal Qt window to compare with\n"
    "  --rounds N            alternating rounds of Tintora and the one-label window for the\n"
    "                        headline first paint (default 40)\n"
    "  --runs N              runs per context start-up, memory and save figure (default 9)\n"
    "  --idle-runs N         idle-CPU runs (default 5)\n"
    "  --idle-seconds S      length of one idle-CPU run (default 10)\n"
    "  --callgrind-runs N    callgrind runs per program, each to its first paint (default 3;\n"
    "                        0 skips them)\n"
    "  --no-ghex             leave out the hex editor\n"
    "  --work-folder DIR     where the images, logs and profiles go (default: under TMPDIR);\n"
    "                        its file system is the one the save figures measure\n"
    "  --keep                keep the work folder, with a picture of each first paint\n";

// ---- statistics and the table ---------------------------------------------------------------

struct Spread {
    // count is the number of values left once the NaN ones are dropped. With a count of 0 the
    // three figures stay NaN and formatSpread prints n/a.
    double median = NAN, min = NAN, max = NAN;
    int count = 0;
};

// Median, smallest and largest of the values that are not NaN. A failed run is recorded as NaN, so
// it lowers count instead of spoiling the figures. The vector is taken by value because it is
// erased from and sorted here.
Spread spreadOf(std::vector<double> values)
{
    Spread spread;
    // NaN has to go before the sort: it compares false with every number, which breaks the
    // ordering that std::sort requires.
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](double value) { return std::isnan(value); }),
                 values.end());
    spread.count = static_cast<int>(values.size());
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    // An even count averages the two middle values: 3, 5, 9, 11 gives middle 2 and a median of (5
    // + 9) / 2 = 7. For 3, 5, 9 middle is 1 and the median is 5.
    const std::size_t middle = values.size() / 2;
    spread.median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    spread.min = values.front();
    spread.max = values.back();
    return spread;
}

std::string formatNumber(double value, int decimals)
{
    if (std::isnan(value))
        return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A median of 12.34 with extremes 11.8 and 14 comes out as "12.3 [11.8-14.0]" at one decimal.
std::string formatSpread(const Spread &spread, int decimals)
{
    if (spread.count == 0)
        return "n/a";
    return formatNumber(spread.median, decimals) + " [" + formatNumber(spread.min, decimals) + "-" +
           formatNumber(spread.max, decimals) + "]";
}

// One line of a table. main fills rows by position, so the order of the members matters: the fifth
// value is decimals and the sixth ratioLimit. A limit left at NaN means that there is none, and if
// both were set printTable would use ratioLimit alone.
struct Row {
    std::string figure;
    Spread subject;
    std::string reference;
    Spread against;
    int decimals = 1;
    // Either a ratio limit (subject / reference at most this) or an absolute limit.
    double ratioLimit = NAN;
    double absoluteLimit = NAN;
    bool showRatio = true;
};

// A limit as written in the targets: 1.15, 1.2, 2.
std::string formatLimit(double value)
{
    // Two decimals are written and trailing zeros cut: 1.2 goes from "1.20" to "1.2", and 2 from
    // "2.00" over "2." to "2". The point stops the loop, so 10 becomes "10" and not "1".
    std::string text = formatNumber(value, 2);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string pad(const std::string &text, std::size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Formats the cells of every row first and prints afterwards, because a column is as wide as its
// longest cell. Each row must have as many cells as the header, since widths is sized from the
// header. The output is a Markdown table.
void printTable(const std::vector<Row> &rows, const std::string &subjectName)
{
    const std::vector<std::string> header = {"Figure",    subjectName + " median [min-max]",
                                             "Reference", "median [min-max]",
                                             "Ratio",     "Target",
                                             "Met"};
    std::vector<std::vector<std::string>> cells = {header};
    for (const Row &row : rows) {
        const double ratio = row.subject.median / row.against.median;
        std::string target = "-", met = "-";
        if (!std::isnan(row.ratioLimit)) {
            target = "<= " + formatLimit(row.ratioLimit) + "x";
            // The unrounded ratio decides, so 1.154 against a limit of 1.15 is printed as 1.15x
            // and still gives NO. A ratio of exactly the limit passes, and a missing median on
            // either side gives n/a.
            met = std::isnan(ratio) ? "n/a" : (ratio <= row.ratioLimit ? "yes" : "NO");
        } else if (!std::isnan(row.absoluteLimit)) {
            target = "< " + formatLimit(row.absoluteLimit);
            // Only the subject counts here, not the reference, and the comparison is strict: a
            // median of exactly 0.2 against a limit of 0.2 gives NO.
            met = std::isnan(row.subject.median)
                      ? "n/a"
                      : (row.subject.median < row.absoluteLimit ? "yes" : "NO");
        }
        cells.push_back({row.figure, formatSpread(row.subject, row.decimals), row.reference,
                         formatSpread(row.against, row.decimals),
                         row.showRatio ? formatNumber(ratio, 2) + "x" : "-", target, met});
    }
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto &line : cells) {
        for (std::size_t column = 0; column < line.size(); ++column)
            widths[column] = std::max(widths[column], line[column].size());
    }
    for (std::size_t index = 0; index < cells.size(); ++index) {
        std::string line = "|";
        for (std::size_t column = 0; column < cells[index].size(); ++column)
            line += " " + pad(cells[index][column], widths[column]) + " |";
        std::cout << line << "\n";
        if (index == 0) {
            std::string rule = "|";
            // The 2 stands for the space on either side of the cell text, so the rule lines up
            // with the rows.
            for (const std::size_t width : widths)
                rule += std::string(width + 2, '-') + "|";
            std::cout << rule << "\n";
        }
    }
}

// ---- the programs under Xvfb ----------------------------------------------------------------

struct Program {
    // name becomes part of the log, picture and profile file names, so programs that share a work
    // folder need different names. title is the window title to wait for and may be shared, as the
    // two forms of the minimal window do.
    std::string name;
    std::vector<std::string> argv;
    std::string title;
};

// Points a program at one private X server. The empty value removes WAYLAND_DISPLAY from the
// environment, and the two backend variables make Qt and GTK use X11, so no window opens on the
// user's own desktop. runtime must be an existing folder; main creates it before the first start.
std::vector<std::pair<std::string, std::string>> displayEnvironment(const std::string &display,
                                                                    const std::string &runtime)
{
    return {{"DISPLAY", display},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", "xcb"},
            {"GDK_BACKEND", "x11"},
            {"XDG_RUNTIME_DIR", runtime}};
}

// A figure that could not be taken, or was not asked for, stays NaN and is left out by spreadOf.
struct StartupSample {
    double mappedMs = NAN;
    double paintedMs = NAN;
    double peakMiB = NAN;
    double anonymousMiB = NAN;
    double cpuMs = NAN; // on a CPU until the paint was seen, all threads
};

// Everything is read at this age of the process, so the figures cover the same stretch of
// every program's life, Tintora's colour window (shown after 1 s) included.
constexpr double HoldMilliseconds = 1500;

// Sleeps until the child has reached the given age, counted from just before its fork. A child
// that took 400 ms to paint is held for another 1100 ms to reach 1500; one that is already older
// is not held at all.
void waitUntilAge(const Child &child, double milliseconds)
{
    const double left = milliseconds - millisecondsSince(child.started());
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
}

// hold: keep the program until HoldMilliseconds for its memory figures; without it the program
// is ended as soon as its first paint is seen.
StartupSample startupRun(WindowWatcher &watcher, const PrivateXServer &server,
                         const Program &program, const std::string &folder, const std::string &run,
                         bool keepSnapshots, bool hold = true)
{
    // The same watcher serves all runs on a server, so it is reset before the new program exists
    // and can open a window.
    watcher.reset();
    const std::string log = folder + "/" + program.name + "-start-" + run + ".log";
    Child child(program.argv, displayEnvironment(server.display(), folder + "/runtime"), log);
    if (keepSnapshots)
        watcher.setSnapshotPath(folder + "/" + program.name + "-painted-" + run + ".ppm");
    StartupSample sample;
    // On failure the function returns with every figure NaN, and the destructor of child ends the
    // program on the way out.
    const WindowWatcher::Mapped mapped = watcher.waitForWindow(program.title, child, 60);
    if (mapped.window == 0) {
        std::cerr << program.name << ": no window \"" << program.title << "\" (see " << log
                  << ")\n";
        return sample;
    }
    Clock::time_point painted;
    if (watcher.waitForPaint(mapped.window, child, 30, painted)) {
        // Read as the first thing after the paint is seen, because the counter goes on rising
        // while the program lives. Work put before this line would be charged to the start-up.
        sample.cpuMs = static_cast<double>(readProcessCpu(child.pid()).runNanoseconds) / 1e6;
        // Both times count from just before the fork, so they include loading the program and its
        // libraries.
        sample.mappedMs =
            std::chrono::duration<double, std::milli>(mapped.at - child.started()).count();
        sample.paintedMs =
            std::chrono::duration<double, std::milli>(painted - child.started()).count();
    } else {
        std::cerr << program.name << ": window never painted\n";
    }
    if (hold)
        waitUntilAge(child, HoldMilliseconds);
    // The program may have ended during the hold, in which case the memory figures stay NaN. VmHWM
    // is the peak of the whole life so far and RssAnon the value at this moment, so both depend on
    // reading at the same age in every run.
    if (hold && child.running()) {
        sample.peakMiB = static_cast<double>(readStatusKiB(child.pid(), "VmHWM")) / 1024;
        sample.anonymousMiB = static_cast<double>(readStatusKiB(child.pid(), "RssAnon")) / 1024;
    }
    // The next run uses the same server, so this program has to end, and its windows have to go,
    // before another one starts.
    child.kill(SIGKILL);
    watcher.waitUntilNoWindows(5);
    return sample;
}

// Percentages are of one core, so two threads busy all the time would give 200. The values stay
// NaN for a program that was not ready or had exited.
struct IdleSample {
    double cpuPercent = NAN; // utime + stime
    double runPercent = NAN; // scheduler's run time
    double wakeupsPerSecond = NAN;
    double serverPercent = NAN; // the program's own Xvfb over the same time
};

// One program idling on a server of its own, so that the server's share is its alone too.
struct IdleSubject {
    // The order of these members matters: watcher is built from server's display, and destruction
    // runs in reverse, so the child is ended before its watcher and its server go.
    PrivateXServer server;
    WindowWatcher watcher;
    Child child;
    bool ready = false;
    ProcessCpu programBefore, serverBefore;

    IdleSubject(const Program &program, const std::string &folder, int run,
                const std::vector<std::string> &waitFor)
        : server(folder + "/xvfb-idle-" + program.name + ".log"), watcher(server.display())
    {
        // The child is started here and not in the initialiser list, so the server and the watcher
        // are both there before the program opens a window.
        child = Child(program.argv, displayEnvironment(server.display(), folder + "/runtime"),
                      folder + "/" + program.name + "-idle-" + std::to_string(run) + ".log");
        ready = true;
        // The titles are waited for one after another, each up to its first paint. The first one
        // that fails ends the loop with ready false, and idleRuns then records NaN for this
        // subject.
        for (const std::string &title : waitFor) {
            const WindowWatcher::Mapped mapped = watcher.waitForWindow(title, child, 60);
            Clock::time_point painted;
            if (mapped.window == 0 || !watcher.waitForPaint(mapped.window, child, 30, painted)) {
                std::cerr << program.name << ": no painted window \"" << title << "\"\n";
                ready = false;
                break;
            }
        }
    }
};

// Measures by difference: the counters of both programs and their servers are read, left alone for
// idleSeconds and read again. The result holds 2 * idleRuns samples in two equal halves, which
// main splits in the middle, so each subject must add exactly one sample per run, a failed one
// included.
std::vector<IdleSample> idleRuns(const Program &tintora, const Program &minimal,
                                 const Options &options, const std::string &folder)
{
    const double tick = static_cast<double>(clockTicksPerSecond());
    std::vector<IdleSample> tintoraSamples, minimalSamples;
    for (int run = 0; run < options.idleRuns; ++run) {
        // The constructors run in order, so the minimal window starts after Tintora has painted.
        // Both programs and their servers are new in each run and end with this pass of the loop.
        IdleSubject subjects[] = {{tintora, folder, run, {"Tintora", "Colors Form"}},
                                  {minimal, folder, run, {minimal.title}}};
        // Let the last start-up work (the colour window's first paint, the dock) settle.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (IdleSubject &subject : subjects) {
            subject.programBefore = readProcessCpu(subject.child.pid());
            subject.serverBefore = readProcessCpu(subject.server.pid());
        }
        // The time that really passed is measured and used as the divisor, because a sleep may
        // last longer than it was asked to.
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(options.idleSeconds));
        const double seconds = millisecondsSince(start) / 1000;
        std::vector<IdleSample> *outputs[] = {&tintoraSamples, &minimalSamples};
        for (int index = 0; index < 2; ++index) {
            IdleSubject &subject = subjects[index];
            IdleSample sample;
            if (subject.ready && subject.child.running()) {
                const ProcessCpu after = readProcessCpu(subject.child.pid());
                const ProcessCpu server = readProcessCpu(subject.server.pid());
                // With 100 ticks per second, 2 ticks over 10 s give 100 * 2 / 100 / 10 = 0.2
                // percent. One tick is then worth 0.1, which is coarse beside figures this small.
                sample.cpuPercent = 100.0 *
                                    static_cast<double>(after.ticks - subject.programBefore.ticks) /
                                    tick / seconds;
                // The same share from nanoseconds, in much finer steps: 20,000,000 ns over 10 s
                // also give 0.2 percent.
                sample.runPercent = 100.0 *
                                    static_cast<double>(after.runNanoseconds -
                                                        subject.programBefore.runNanoseconds) /
                                    1e9 / seconds;
                sample.wakeupsPerSecond =
                    static_cast<double>(after.contextSwitches -
                                        subject.programBefore.contextSwitches) /
                    seconds;
                sample.serverPercent = 100.0 *
                                       static_cast<double>(server.runNanoseconds -
                                                           subject.serverBefore.runNanoseconds) /
                                       1e9 / seconds;
            }
            // Pushed even when the sample is still all NaN, which keeps the two halves of the
            // result equally long.
            outputs[index]->push_back(sample);
        }
    }
    // Tintora's samples first, then the minimal window's.
    tintoraSamples.insert(tintoraSamples.end(), minimalSamples.begin(), minimalSamples.end());
    return tintoraSamples;
}

// ---- callgrind ------------------------------------------------------------------------------

// Ir up to the first paint: valgrind writes a profile each time a Qt program hands a painted
// frame to the window system (QBackingStore::flush), and the first of them counts; the rest
// of the run is thrown away. The same point for every Qt program, independent of timing.
// Returns NaN when any step fails.
double callgrindRun(const Program &program, const std::string &folder, int run)
{
    const std::string tag = program.name + "-" + std::to_string(run);
    try {
        // Declared before child and so destroyed after it: the program has ended by the time its
        // display goes. Each call has a server of its own, which lets several calls run at once.
        PrivateXServer server(folder + "/xvfb-callgrind-" + tag + ".log");
        const std::string out = folder + "/callgrind-" + tag + ".out";
        // Callgrind numbers the profiles it writes during a run, so the first one is the file out
        // + ".1" that the loop below reads.
        std::vector<std::string> argv = {"valgrind", "--tool=callgrind", "--dump-instr=no",
                                         "--dump-after=QBackingStore::flush*",
                                         "--callgrind-out-file=" + out};
        // The program and its arguments come last, as valgrind takes its own options before the
        // name of the program to run.
        argv.insert(argv.end(), program.argv.begin(), program.argv.end());
        Child child(argv, displayEnvironment(server.display(), folder + "/runtime"),
                    folder + "/callgrind-" + tag + ".log");
        // The profile is complete once its closing "totals:" line is there.
        const Clock::time_point start = Clock::now();
        double summary = NAN;
        // Looks every 50 ms and gives up after 240 s or once the program has exited, in which case
        // the result is NaN.
        while (std::isnan(summary) && child.running() && millisecondsSince(start) < 240000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream dump(out + ".1");
            std::string line;
            // Starts afresh in each pass, because the file is read again from its beginning and
            // may have been half written the last time. The value of the "summary:" line is held
            // here until "totals:" shows that the profile is complete; without a summary line the
            // totals value is used.
            double header = NAN;
            while (std::getline(dump, line)) {
                if (line.rfind("summary:", 0) == 0)
                    header = std::atof(line.c_str() + 8);
                else if (line.rfind("totals:", 0) == 0)
                    summary = std::isnan(header) ? std::atof(line.c_str() + 7) : header;
            }
        }
        // One profile is enough, so the program is not left to run to its end under valgrind.
        child.kill(SIGKILL);
        return summary;
    } catch (const std::exception &error) {
        // main calls this function in threads of its own, and an exception that left such a thread
        // would end the whole bench through std::terminate. Caught here, it costs one count.
        std::cerr << "callgrind " << tag << ": " << error.what() << "\n";
    }
    return NAN;
}

// ---- set-up ---------------------------------------------------------------------------------

std::string fileSystemOf(const std::string &folder)
{
    struct statfs info;
    if (::statfs(folder.c_str(), &info) != 0)
        return "?";
    // The cast gives the type field the same unsigned form as the constants, whatever its type on
    // this platform. A file system without a name here is reported by its number in hex.
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:
        return "ext4";
    case 0x01021994:
        return "tmpfs";
    case 0x9123683E:
        return "btrfs";
    case 0x58465342:
        return "xfs";
    case 0x794C7630:
        return "overlayfs";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(info.f_type));
        return text;
    }
    }
}

std::string cpuModel()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // The file repeats this line for each CPU, and the first is taken. The 2 skips the colon
        // and the space after it.
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    }
    return "unknown CPU";
}

// Empties a folder depth first, because rmdir removes only empty ones. Errors are ignored, so an
// entry that cannot be deleted leaves the folders above it in place. A symbolic link found inside
// is itself unlinked and not followed.
void removeTree(const std::string &path)
{
    if (DIR *dir = ::opendir(path.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Without this test the recursion would enter the same folder again and climb into its
            // parent.
            if (name == "." || name == "..")
                continue;
            const std::string child = path + "/" + name;
            if (entry->d_type == DT_DIR)
                removeTree(child);
            else
                ::unlink(child.c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(path.c_str());
}

// Throws std::invalid_argument for an unknown option or a missing value, which main answers with
// the usage text. Counts are raised to their smallest useful value, and since atoi gives 0 for
// text that is not a number, "--runs x" means one run.
Options parseOptions(int argc, char *argv[])
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string arg = argv[index];
        // Takes the next argument as the value of the current one. index is captured by reference,
        // so the loop goes on after the value and does not read it as an option.
        auto value = [&]() -> std::string {
            if (index + 1 >= argc)
                throw std::invalid_argument(arg + " needs a value");
            return argv[++index];
        };
        if (arg == "--tintora")
            options.tintora = value();
        else if (arg == "--minimal")
            options.minimal = value();
        else if (arg == "--runs")
            options.runs = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--rounds")
            options.rounds = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--idle-runs")
            options.idleRuns = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--idle-seconds")
            options.idleSeconds = std::max(1.0, std::atof(value().c_str()));
        else if (arg == "--callgrind-runs")
            options.callgrindRuns = std::max(0, std::atoi(value().c_str()));
        else if (arg == "--no-ghex")
            options.ghex = false;
        else if (arg == "--work-folder")
            options.workFolder = value();
        else if (arg == "--keep")
            options.keep = true;
        else if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            std::exit(0);
        } else
            throw std::invalid_argument("unknown option " + arg);
    }
    // Derived after the loop from the final count, so --callgrind-runs 0 is what turns the
    // instruction counts off.
    options.callgrind = options.callgrindRuns > 0;
    return options;
}

} // namespace

// Checks the programs and tools, makes the work folder, runs the five measurements in order and
// prints both tables at the end. Returns 2 for bad options and 1 for a failed set-up or an
// exception while measuring. A missed target shows up in the table but does not change the exit
// status.
int main(int argc, char *argv[])
{
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const std::exception &error) {
        std::cerr << error.what() << "\n" << Usage;
        return 2;
    }
    // Xlib requires this before any other of its calls in a program that uses it from several
    // threads, and the callgrind runs below work in parallel.
    XInitThreads();
    const Clock::time_point benchStart = Clock::now();
    // Goes to stderr, so stdout holds the report alone and can be sent to a file.
    auto progress = [&](const std::string &text) {
        std::fprintf(stderr, "[%5.1f s] %s\n", millisecondsSince(benchStart) / 1000, text.c_str());
    };

    for (const std::string *path : {&options.tintora, &options.minimal}) {
        if (path->empty() || ::access(path->c_str(), X_OK) != 0) {
            std::cerr << "no program at \"" << *path << "\" (build the project first)\n";
            return 1;
        }
    }
    // These are needed by measurements that cannot be left out, so a missing one ends the bench
    // before anything is timed. ghex and valgrind, checked next, only cost their own rows.
    for (const char *tool : {"Xvfb", "cp", "sync"}) {
        if (findInPath(tool).empty()) {
            std::cerr << tool << " is not installed\n";
            return 1;
        }
    }
    if (options.ghex && findInPath("ghex").empty()) {
        std::cerr << "ghex is not installed; leaving it out\n";
        options.ghex = false;
    }
    if (options.callgrind &&
        (findInPath("valgrind").empty() || findInPath("callgrind_control").empty())) {
        std::cerr << "valgrind is not installed; leaving out the instruction counts\n";
        options.callgrind = false;
    }

    std::string folder = options.workFolder;
    if (folder.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/tintora-bench.XXXXXX";
        // mkdtemp creates the folder and writes its name over the X characters in place, so it
        // needs a writable buffer, and the real path is in pattern afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
    } else {
        ::mkdir(folder.c_str(), 0755);
    }
    ::mkdir((folder + "/runtime").c_str(), 0700);

    const Program tintora{"tintora", {options.tintora}, "Tintora"};
    const Program minimal{"minimal", {options.minimal}, "Minimal Window"};
    const Program minimalText{"minimal-text", {options.minimal, "--text"}, "Minimal Window"};
    // The title contains the name of the file it opens, so the path, the title and the file
    // written further down have to change together.
    Program ghex{"ghex", {"ghex", folder + "/ghex-1MiB.bin"}, "ghex-1MiB.bin - GHex"};

    std::vector<Row> headline, context;
    int status = 0;
    // An exception skips the measurements that are left, but the rows collected up to then are
    // still printed and the non-zero status keeps the work folder with its logs.
    try {
        // Picks one figure out of all samples by member pointer, so a single helper serves every
        // column of StartupSample.
        auto spreadOver = [](const std::vector<StartupSample> &samples,
                             double StartupSample::*member) {
            std::vector<double> values;
            for (const StartupSample &sample : samples)
                values.push_back(sample.*member);
            return spreadOf(values);
        };

        // 1: the headline first paint, Tintora and the one-label window in alternating
        // rounds on one server (each round starts with the other), so that a slow stretch of
        // the machine falls on both; each program is ended as soon as its paint is seen.
        std::vector<StartupSample> roundsOfTintora, roundsOfLabel;
        {
            PrivateXServer server(folder + "/xvfb-rounds.log");
            WindowWatcher watcher(server.display());
            for (const Program *program : {&tintora, &minimalText})
                startupRun(watcher, server, *program, folder, "warm-up", false, false);
            for (int round = 0; round < options.rounds; ++round) {
                if (round % 10 == 0)
                    progress("first paint: rounds " + std::to_string(round + 1) + " to " +
                             std::to_string(std::min(round + 10, options.rounds)) + " of " +
                             std::to_string(options.rounds));
                const bool tintoraFirst = round % 2 == 0;
                for (int turn = 0; turn < 2; ++turn) {
                    // In round 0 turn 0 is Tintora's. In round 1 tintoraFirst is false, so turn 0
                    // gives (true == false), which is the labelled window, and Tintora follows in
                    // turn 1.
                    const bool isTintora = (turn == 0) == tintoraFirst;
                    const StartupSample sample =
                        startupRun(watcher, server, isTintora ? tintora : minimalText, folder,
                                   "round-" + std::to_string(round), false, false);
                    (isTintora ? roundsOfTintora : roundsOfLabel).push_back(sample);
                }
            }
        }
        const std::string label = "minimal window + one label";
        headline.push_back({"Start-up to first paint (ms)",
                            spreadOver(roundsOfTintora, &StartupSample::paintedMs), label,
                            spreadOver(roundsOfLabel, &StartupSample::paintedMs), 1, 1.15});
        headline.push_back({"  of it on a CPU (ms)",
                            spreadOver(roundsOfTintora, &StartupSample::cpuMs), label,
                            spreadOver(roundsOfLabel, &StartupSample::cpuMs), 1});

        // 2: memory and the context start-up figures: the programs in turn, each kept until
        // 1.5 s (Tintora's colour window included), after one warm-up each.
        std::vector<Program> programs = {tintora, minimalText, minimal};
        if (options.ghex) {
            // The stream is a temporary that is closed at the end of this statement, so the file
            // is complete before GHex is started on it.
            std::ofstream(folder + "/ghex-1MiB.bin", std::ios::binary)
                << std::string(1 << 20, '\x5A');
            programs.push_back(ghex);
        }
        std::vector<std::vector<StartupSample>> startup(programs.size());
        {
            PrivateXServer server(folder + "/xvfb-start.log");
            WindowWatcher watcher(server.display());
            // Run -1 is the warm-up: it goes through the same steps, but its samples are not
            // stored. These runs use the default hold, which is what fills in the memory figures
            // that the rounds above leave at NaN.
            for (int run = -1; run < options.runs; ++run) {
                progress("memory run " + std::to_string(run + 1) + " of " +
                         std::to_string(options.runs) + (run < 0 ? " (warm-up)" : ""));
                for (std::size_t index = 0; index < programs.size(); ++index) {
                    const StartupSample sample =
                        startupRun(watcher, server, programs[index], folder, std::to_string(run),
                                   options.keep);
                    if (run >= 0)
                        startup[index].push_back(sample);
                }
            }
        }
        // index follows the order of programs: 0 is Tintora, 1 the window with a label, 2 the
        // empty window and 3 GHex. Index 3 exists only while options.ghex is set, so each use of
        // it below is guarded by that flag.
        auto field = [&](std::size_t index, double StartupSample::*member) {
            return spreadOver(startup[index], member);
        };

        // 3: instructions to the first paint; runs in parallel, each on its own server, as
        // counts do not depend on timing.
        std::vector<Spread> instructions(3);
        if (options.callgrind) {
            progress("callgrind: " + std::to_string(options.callgrindRuns) + " runs each");
            const Program *counted[] = {&tintora, &minimalText, &minimal};
            const int perRun = 3;
            // Sized in full before the threads start and not resized afterwards. Each thread
            // writes one element of its own, so no lock is needed.
            std::vector<double> counts(perRun * static_cast<std::size_t>(options.callgrindRuns),
                                       NAN);
            std::vector<std::thread> threads;
            // The index holds both numbers: index % 3 is the program and index / 3 the run, so
            // index 7 is the labelled window in run 2. The default of 3 runs starts 9 threads at
            // once.
            for (int index = 0; index < perRun * options.callgrindRuns; ++index) {
                threads.emplace_back([&, index] {
                    counts[static_cast<std::size_t>(index)] =
                        callgrindRun(*counted[index % perRun], folder, index / perRun) / 1e6;
                });
            }
            for (std::thread &thread : threads)
                thread.join();
            for (int program = 0; program < perRun; ++program) {
                std::vector<double> values;
                // Steps through the same layout: program 1 with 3 runs collects elements 1, 4 and
                // 7.
                for (std::size_t index = static_cast<std::size_t>(program); index < counts.size();
                     index += perRun)
                    values.push_back(counts[index]);
                instructions[static_cast<std::size_t>(program)] = spreadOf(values);
            }
            headline.push_back({"Instructions to first paint, callgrind Ir (millions)",
                                instructions[0], label, instructions[1], 1, 1.2});
        }
        headline.push_back({"Peak resident memory (MiB)", field(0, &StartupSample::peakMiB), label,
                            field(1, &StartupSample::peakMiB), 1, 1.2});

        context.push_back({"Start-up to window mapped (ms)", field(0, &StartupSample::mappedMs),
                           "minimal Qt window", field(2, &StartupSample::mappedMs), 1});
        context.push_back({"Start-up to first paint (ms)", field(0, &StartupSample::paintedMs),
                           "minimal Qt window", field(2, &StartupSample::paintedMs), 1});
        context.push_back({"  same", field(0, &StartupSample::paintedMs), label,
                           field(1, &StartupSample::paintedMs), 1});
        if (options.ghex)
            context.push_back({"  same", field(0, &StartupSample::paintedMs), "GHex, 1 MiB file",
                               field(3, &StartupSample::paintedMs), 1});
        context.push_back({"  of it on a CPU (ms)", field(0, &StartupSample::cpuMs),
                           "minimal Qt window", field(2, &StartupSample::cpuMs), 1});
        if (options.callgrind)
            context.push_back({"Instructions to first paint (millions)", instructions[0],
                               "minimal Qt window", instructions[2], 1});
        context.push_back({"Peak resident memory (MiB)", field(0, &StartupSample::peakMiB),
                           "minimal Qt window", field(2, &StartupSample::peakMiB), 1});
        if (options.ghex)
            context.push_back({"  same", field(0, &StartupSample::peakMiB), "GHex, 1 MiB file",
                               field(3, &StartupSample::peakMiB), 1});
        context.push_back({"  its own pages at 1.5 s (RssAnon, MiB)",
                           field(0, &StartupSample::anonymousMiB), "minimal Qt window",
                           field(2, &StartupSample::anonymousMiB), 1});

        // 4: idle cost, both programs side by side over the same seconds.
        progress("idle CPU: " + std::to_string(options.idleRuns) + " runs of " +
                 formatNumber(options.idleSeconds, 0) + " s");
        const std::vector<IdleSample> idle = idleRuns(tintora, minimal, options, folder);
        auto idleField = [&](bool ofTintora, double IdleSample::*member) {
            std::vector<double> values;
            // idleRuns returns Tintora's samples in the first half and the minimal window's in the
            // second, so 5 runs give 10 samples, split at 5.
            const std::size_t half = idle.size() / 2;
            for (std::size_t index = ofTintora ? 0 : half; index < (ofTintora ? half : idle.size());
                 ++index)
                values.push_back(idle[index].*member);
            return spreadOf(values);
        };
        const std::string seconds = formatNumber(options.idleSeconds, 0) + " s";
        Row cpu{"Idle CPU, " + seconds + ", utime+stime (% of a core)",
                idleField(true, &IdleSample::cpuPercent), "minimal Qt window",
                idleField(false, &IdleSample::cpuPercent), 3};
        // The target is an absolute share of a core and concerns Tintora alone; the minimal
        // window's figure is shown for comparison, without a ratio.
        cpu.absoluteLimit = 0.2;
        cpu.showRatio = false;
        context.push_back(cpu);
        Row run{"Idle CPU, scheduler run time (% of a core)",
                idleField(true, &IdleSample::runPercent), "minimal Qt window",
                idleField(false, &IdleSample::runPercent), 3};
        run.absoluteLimit = 0.2;
        run.showRatio = false;
        context.push_back(run);
        Row wakeups{"Idle wake-ups per second", idleField(true, &IdleSample::wakeupsPerSecond),
                    "minimal Qt window", idleField(false, &IdleSample::wakeupsPerSecond), 1};
        wakeups.showRatio = false;
        context.push_back(wakeups);
        Row server{"  its Xvfb meanwhile (% of a core)",
                   idleField(true, &IdleSample::serverPercent), "minimal's Xvfb",
                   idleField(false, &IdleSample::serverPercent), 3};
        server.showRatio = false;
        context.push_back(server);

        // 5: saving through the core against cp + sync.
        for (const long mebibytes : {1L, 8L}) {
            progress("save, " + std::to_string(mebibytes) + " MiB");
            // The shift turns mebibytes into bytes: 8 << 20 is 8388608. Saving uses the same
            // number of runs as the memory figures.
            const SaveTimings save = benchSave(folder, mebibytes << 20, options.runs);
            context.push_back(
                {"Load + palette write + save, " + std::to_string(mebibytes) + " MiB (ms)",
                 spreadOf(save.coreMilliseconds), "cp + sync of the file",
                 spreadOf(save.copyMilliseconds), 2, 2.0});
        }
    } catch (const std::exception &error) {
        std::cerr << "bench: " << error.what() << "\n";
        status = 1;
    }
    progress("done");

    utsname system{};
    ::uname(&system);
    const std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::cout << "Tintora benchmark, " << date << "; " << cpuModel() << ", "
              << std::thread::hardware_concurrency() << " CPUs, Linux " << system.release
              << "; saves on " << fileSystemOf(folder) << "\n";
    double load[3] = {NAN, NAN, NAN};
    // getloadavg returns how many values it filled in, or -1. With fewer than three, all are set
    // to NaN and printed as n/a.
    if (::getloadavg(load, 3) < 3)
        load[0] = load[1] = load[2] = NAN;
    std::cout << "load average at the end " << formatNumber(load[0], 2) << " "
              << formatNumber(load[1], 2) << " " << formatNumber(load[2], 2)
              << "; median [min-max]; ratio = Tintora / reference\n\n";
    std::cout << "Headline, against the minimal window with one label (first paint: "
              << options.rounds << " alternating rounds; callgrind: " << options.callgrindRuns
              << " runs each; memory: " << options.runs << " runs)\n\n";
    printTable(headline, "Tintora");
    std::cout << "\nContext (" << options.runs << " runs a figure; idle: " << options.idleRuns
              << " x " << formatNumber(options.idleSeconds, 0) << " s)\n\n";
    printTable(context, "Tintora");
    if (options.keep || status != 0)
        std::cerr << "work folder kept: " << folder << "\n";
    else
        removeTree(folder);
    return status;
}
