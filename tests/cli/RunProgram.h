#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zandrel::test {

struct ProgramResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
    // The program's peak resident memory, where the system reports it (not on Windows).
    std::uint64_t peakBytes = 0;
};

// Runs a program with arguments, feeding it input on standard input, and waits for it.
// onFirstErrorLine, when given, is called with the program's pid once its first line
// on standard error has arrived.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = {},
                         const std::function<void(int pid)>& onFirstErrorLine = {});

#ifndef _WIN32
// Runs a program on a new pseudo-terminal of the given width, which is its standard input,
// output and error, and waits for it. out holds everything it printed, as the terminal got
// it (each "\n" as "\r\n"); err stays empty.
ProgramResult RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                            int columns);
#endif

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace zandrel::test
