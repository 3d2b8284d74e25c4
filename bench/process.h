#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start);

// A program started by the bench; killed and reaped when the object goes.
class Child {
public:
    Child() = default;
    // Starts argv with the given variables added to (or, with an empty value, removed from) the
    // environment; its output goes to logPath.
    Child(const std::vector<std::string> &argv,
          const std::vector<std::pair<std::string, std::string>> &env, const std::string &logPath);
    Child(Child &&other) noexcept;
    Child &operator=(Child &&other) noexcept;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    // The moment just before the fork: the start of the program's start-up.
    Clock::time_point started() const { return started_; }
    bool running();
    void kill(int signal = 9);
    // Waits for the exit; returns the exit status as waitpid gives it, or -1 on time-out.
    int wait(double timeoutSeconds);

private:
    pid_t pid_ = -1;
    Clock::time_point started_{};
    bool reaped_ = true;
};

// What /proc says about a running process, summed over its threads.
struct ProcessCpu {
    long long ticks = 0;           // utime + stime, in clock ticks
    long long runNanoseconds = 0;  // time on a CPU as the scheduler counts it
    long long contextSwitches = 0; // voluntary ones: wake-ups from sleep
};
ProcessCpu readProcessCpu(pid_t pid);
long long clockTicksPerSecond();

// A field of /proc/<pid>/status in KiB (VmHWM: the peak resident set; RssAnon: the part that
// is the process's own, not pages of files it shares), or -1 when it cannot be read.
long readStatusKiB(pid_t pid, const char *field);

// Runs argv to its end (at most timeoutSeconds), output to logPath; returns true on exit 0.
bool runToEnd(const std::vector<std::string> &argv, const std::string &logPath,
              double timeoutSeconds);

std::string findInPath(const std::string &name);
