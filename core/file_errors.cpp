/*
 * Turns system error numbers into InOutError, folding related causes into one message and keeping
 * the number in the exception.
 */
#include "file_errors.h"

void ThrowNotAFile()
{
    // The number is 0 because the file's type is refused here, not a failed system call.
    throw InOutError("Not a regular file (a device or a pipe)", 0);
}

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

void ThrowFileError(unsigned long error)
{
    const int number = static_cast<int>(error);
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        throw InOutError("File not found", number);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        throw InOutError("File access denied", number);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        throw InOutError("Disk full", number);
    // The number goes into the text, as nothing else tells these errors apart for the user.
    default:
        throw InOutError("I/O error " + std::to_string(number), number);
    }
}

#else
#include <cerrno>

std::string FileErrorMessage(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "File not found";
    case EACCES:
    case EPERM:
    case EROFS:
    // WriteSafely and ReadFileBytes also pass this themselves for a folder, which therefore reads
    // as access denied.
    case EISDIR:
        return "File access denied";
    case ENOSPC:
#ifdef EDQUOT
    // A used-up quota counts as a full disk, on systems that define this number.
    case EDQUOT:
#endif
        return "Disk full";
    default:
        return "I/O error " + std::to_string(error);
    }
}

void ThrowFileError(int error)
{
    throw InOutError(FileErrorMessage(error), error);
}

#endif
