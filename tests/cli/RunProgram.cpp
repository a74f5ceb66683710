/*
 * Starts a child program on POSIX systems, on three pipes or on a pseudo-terminal, and gathers its
 * output, exit code and peak memory. Either way the forked child turns into the program through
 * Exec, while the parent reads with DrainInto until the output ends and only then reaps the child
 * with WaitFor. That order matters: a child blocked on a full pipe would not exit.
 */
#include "RunProgram.h"

#include <sstream>

#ifndef _WIN32
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace zandrel::test {

// Windows has its own RunProgram, in RunProgramWindows.cpp.
#ifndef _WIN32

namespace {

// Does not return: if execv fails, the child leaves with 127, and _exit skips the exit handlers
// and stdio buffers copied from the parent.
void Exec(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

void WaitFor(pid_t child, ProgramResult& result) {
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    // A child ended by a signal has no exit status and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakBytes = std::uint64_t(usage.ru_maxrss) * 1024;  // reported in KiB
}

void DrainInto(int fd, std::string& text, bool& open) {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0)
        text.append(buffer, std::size_t(got));
    else
        open = false;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input,
                         const std::function<void(int pid)>& onFirstErrorLine) {
    int in[2], out[2], err[2];
    if (::pipe(in) || ::pipe(out) || ::pipe(err)) return {};
    // Without this, writing to a child that has already closed its input would end the test
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0), ::dup2(out[1], 1), ::dup2(err[1], 2);
        // If the child kept in[1], it would hold its own input open and never read its end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        Exec(program, arguments);
    }
    ::close(in[0]), ::close(out[1]), ::close(err[1]);
    [[maybe_unused]] const ssize_t fed = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    ProgramResult result;
    bool outOpen = true, errOpen = true, notified = !onFirstErrorLine;
    while (outOpen || errOpen) {
        // poll skips a negative descriptor, so a stream that has ended does not keep waking the
        // loop.
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) break;
        // Any event counts, since a hang-up without data must also be read to clear outOpen.
        if (fds[0].revents) DrainInto(out[0], result.out, outOpen);
        if (fds[1].revents) DrainInto(err[0], result.err, errOpen);
        if (!notified && result.err.find('\n') != std::string::npos) {
            notified = true;
            onFirstErrorLine(child);
        }
    }
    ::close(out[0]), ::close(err[0]);
    WaitFor(child, result);
    return result;
}

ProgramResult RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                            int columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) return {};
    if (child == 0) Exec(program, arguments);
    ProgramResult result;
    // Once the program has ended, reading the terminal fails (EIO) instead of reporting its end.
    for (bool open = true; open;) DrainInto(terminal, result.out, open);
    ::close(terminal);
    WaitFor(child, result);
    return result;
}
#endif

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A final line end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

}  // namespace zandrel::test
