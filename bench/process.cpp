/*
 * Starts programs as child processes, waits for them or kills them, and reads the CPU time and
 * status figures of a process from /proc. A Child owns one process from fork until its exit status
 * is collected. reaped_ marks that point: from then on no signal is sent, because the system may
 * give the number to another process. Destroying a Child or assigning over it kills a process that
 * is still running. The /proc readers take a plain pid and treat a process that has gone as empty
 * text instead of failing.
 */
#include "process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// env changes the inherited environment: a pair replaces the variable of that name, and an empty
// value removes it. With A=0, B=2 and C=3 inherited, {A,1} and {B,""} give C=3 and A=1. A missing
// program or a failed fork throws; a failed exec shows only later, as exit code 127.
Child::Child(const std::vector<std::string> &argv,
             const std::vector<std::pair<std::string, std::string>> &env,
             const std::string &logPath)
{
    // Everything the child needs is made before the fork: the bench forks from several
    // threads, and only async-signal-safe calls may run between fork and exec.
    const std::string program =
        argv.at(0).find('/') != std::string::npos ? argv[0] : findInPath(argv[0]);
    if (program.empty())
        throw std::runtime_error(argv[0] + " is not installed");
    // The pointers lead into argv and, below, into variables, so neither may change before the
    // fork. The casts are there because execve takes pointers to non-const char.
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);

    std::vector<std::string> variables;
    for (char **variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto &change : env)
            replaced = replaced || change.first == name;
        if (!replaced)
            variables.push_back(entry);
    }
    for (const auto &[name, value] : env) {
        if (!value.empty())
            variables.push_back(name + "=" + value);
    }
    std::vector<char *> envp;
    for (const std::string &entry : variables)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);

    // Taken before the fork, so times counted from started_ include creating the process and
    // loading the program.
    started_ = Clock::now();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        // Own process group, so a kill also reaches what the program starts itself.
        ::setpgid(0, 0);
        // O_CLOEXEC closes the original descriptor at exec, while the copies made by dup2 do not
        // inherit the flag and stay open as the program's outputs.
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0)
            ::dup2(null, 0);
        ::execve(program.c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    reaped_ = false;
}

// The source is left marked as reaped, so its destructor does not kill the process that has moved
// here.
Child::Child(Child &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), started_(other.started_),
      reaped_(std::exchange(other.reaped_, true))
{
}

Child &Child::operator=(Child &&other) noexcept
{
    // Without this test, assigning a Child to itself would kill its process.
    if (this != &other) {
        kill();
        pid_ = std::exchange(other.pid_, -1);
        started_ = other.started_;
        reaped_ = std::exchange(other.reaped_, true);
    }
    return *this;
}

Child::~Child()
{
    kill();
}

// Never blocks. The exit status it collects is not kept, so a wait() after it returns 0 whatever
// the exit code was.
bool Child::running()
{
    if (reaped_)
        return false;
    int status;
    if (::waitpid(pid_, &status, WNOHANG) == pid_)
        reaped_ = true;
    return !reaped_;
}

// Signals the whole group and then the process itself, since the child sets up its group only
// after the fork and the group may not exist yet.
void Child::kill(int signal)
{
    if (reaped_)
        return;
    ::kill(-pid_, signal);
    ::kill(pid_, signal);
    // Only SIGKILL waits for the end, for up to 10 s; after another signal the caller still has to
    // collect the process.
    if (signal == SIGKILL)
        wait(10);
}

// Returns the raw waitpid status, -1 on timeout or error, or 0 if the process was collected
// before. A timeout leaves it running. Polling every 2 ms means the end may be noticed that much
// late.
int Child::wait(double timeoutSeconds)
{
    const Clock::time_point start = Clock::now();
    while (!reaped_) {
        int status;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return status;
        }
        if (done < 0 && errno != EINTR) {
            reaped_ = true;
            return -1;
        }
        if (millisecondsSince(start) > timeoutSeconds * 1000)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Finds "name:" and lets atoll skip the blanks and stop at the unit: "VmRSS:   5120 kB" gives
// 5120. A missing field gives -1. The first match counts, which matters for
// voluntary_ctxt_switches, as its nonvoluntary counterpart contains the same text further down.
long long statusField(const std::string &status, const std::string &name)
{
    const std::size_t at = status.find(name + ":");
    if (at == std::string::npos)
        return -1;
    return std::atoll(status.c_str() + at + name.size() + 1);
}

std::vector<std::string> threadsOf(pid_t pid)
{
    std::vector<std::string> tasks;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                tasks.push_back(folder + "/" + entry->d_name);
        }
        ::closedir(dir);
    }
    return tasks;
}

} // namespace

ProcessCpu readProcessCpu(pid_t pid)
{
    ProcessCpu cpu;
    // utime and stime of the whole process are fields 14 and 15, after the name in brackets.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        // The text after the bracket starts at field 3, so index counts as the kernel's
        // documentation does; fields 14 and 15 are added together.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        for (int index = 3; index <= 15 && (fields >> field); ++index) {
            if (index >= 14)
                cpu.ticks += std::atoll(field.c_str());
        }
    }
    // schedstat starts with the nanoseconds spent on the CPU, and atoll reads just that number.
    // These sums cover the threads alive now, while ticks cover the whole process. A thread that
    // ends after the listing adds 0; max keeps its -1 out of the switches.
    for (const std::string &task : threadsOf(pid)) {
        cpu.runNanoseconds += std::atoll(readFile(task + "/schedstat").c_str());
        cpu.contextSwitches +=
            std::max(0LL, statusField(readFile(task + "/status"), "voluntary_ctxt_switches"));
    }
    return cpu;
}

long long clockTicksPerSecond()
{
    return ::sysconf(_SC_CLK_TCK);
}

long readStatusKiB(pid_t pid, const char *field)
{
    return static_cast<long>(
        statusField(readFile("/proc/" + std::to_string(pid) + "/status"), field));
}

// True only for exit code 0 within the time. On a timeout wait() gives -1, and the Child's
// destructor kills the program on return.
bool runToEnd(const std::vector<std::string> &argv, const std::string &logPath,
              double timeoutSeconds)
{
    Child child(argv, {}, logPath);
    const int status = child.wait(timeoutSeconds);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Returns the first match in PATH order, or an empty string, which the Child constructor turns
// into an error.
std::string findInPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}
