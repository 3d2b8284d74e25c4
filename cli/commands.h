#pragma once

#include <cstdio>
#include <string>
#include <vector>

// What the command line asked for, options already taken apart.
struct CliRequest {
    std::string command;
    std::vector<std::string> arguments;
    std::string output; // -o OUT; empty: change the image in place
    bool json = false;
    bool fixChecksum = false;
};

// Runs one command; results go to out, a note on what was done (not a failure) to notes. Throws
// the core's exceptions or ValueError; a failure of one file carries its name in front.
void RunCliCommand(const CliRequest &request, std::FILE *out, std::FILE *notes);
