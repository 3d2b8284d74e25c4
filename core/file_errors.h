#pragma once

#include <stdexcept>
#include <string>

// A file operation failed; what() is the text the user sees.
class InOutError : public std::runtime_error {
public:
    InOutError(const std::string &message, int errorNumber)
        : std::runtime_error(message), errorNumber_(errorNumber)
    {
    }
    // The system's error number (errno on POSIX, GetLastError on Windows); 0 when none applies.
    int errorNumber() const noexcept { return errorNumber_; }

private:
    int errorNumber_;
};

// The one mapping from the system's error numbers to the messages the user sees ("File not
// found", "File access denied", "Disk full", "I/O error N"), shared by every file the core
// reads or writes, so the window and the tool report a failure in the same words.
// A device or a pipe where a file is to be read: refused, as it may never end or never answer.
[[noreturn]] void ThrowNotAFile();

#ifdef _WIN32
[[noreturn]] void ThrowFileError(unsigned long error); // GetLastError()
#else
[[noreturn]] void ThrowFileError(int error); // errno
// The message alone, for a failure told together with another one.
std::string FileErrorMessage(int error);
#endif
