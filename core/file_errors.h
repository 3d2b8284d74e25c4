#pragma once

#include <string>

// The one mapping from the system's error numbers to the messages the user sees ("File not
// found", "File access denied", "Disk full", "I/O error N"), shared by every file the core
// reads or writes, so the window and the tool report a failure in the same words.
#ifdef _WIN32
[[noreturn]] void ThrowFileError(unsigned long error); // GetLastError()

// A UTF-8 path as the wide name Windows takes; a name that is not UTF-8 is refused.
std::wstring WidePath(const std::string &path);
#else
[[noreturn]] void ThrowFileError(int error); // errno
// The message alone, for a failure told together with another one.
std::string FileErrorMessage(int error);
#endif
