// RunProgram on Windows: CreateProcessW with the arguments quoted as the child's
// CommandLineToArgvW splits them, and standard streams through pipes.
#include <windows.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "RunProgram.h"
#include "Utf16.h"

namespace zandrel::test {

namespace {

// One argument quoted by the rules the C runtime and CommandLineToArgvW read back: backslashes
// double only before a quote.
std::u16string Quoted(const std::u16string& argument) {
    // An empty argument needs its quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos)
        return argument;
    std::u16string quoted = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the held backslashes double and one more escapes the quote: one backslash
        // becomes three. Before another character they stay as they were.
        quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    // These stand before the closing quote, which an odd number of them would escape, so a final
    // single backslash becomes two.
    quoted.append(backslashes * 2, u'\\');
    return quoted + u"\"";
}

std::u16string CommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::u16string line = Quoted(FromUtf8(program));
    for (const std::string& argument : arguments) line += u" " + Quoted(FromUtf8(argument));
    return line;
}

struct Pipe {
    HANDLE read = nullptr, write = nullptr;
};

// Both ends start out inheritable, then the parent's end is taken back. A child that inherited the
// write end of its own input would never see that input end.
Pipe MakePipe(bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Pipe pipe;
    ::CreatePipe(&pipe.read, &pipe.write, &inherit, 0);
    ::SetHandleInformation(childReads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

// Reads until the write end is closed everywhere, when ReadFile fails. The lock is held just for
// the append, so RunProgram can search the text while a read is blocked.
void Drain(HANDLE from, std::string& text, std::mutex& mutex) {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        const std::lock_guard lock(mutex);
        text.append(buffer, got);
    }
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input,
                         const std::function<void(int pid)>& onFirstErrorLine) {
    Pipe in = MakePipe(true), out = MakePipe(false), err = MakePipe(false);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.read, startup.hStdOutput = out.write, startup.hStdError = err.write;
    std::u16string line = CommandLine(program, arguments);
    PROCESS_INFORMATION process{};
    // Under Wine on a loaded machine a start now and then fails before the program runs at all
    // (seen once in a few hundred starts); it is tried again, since the program was never run.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // With no application name given, the program is the first item of the line, hence its
        // quoting. CreateProcessW may write into this buffer, so it must be modifiable. Inheriting
        // handles has to be on for the three standard streams to reach the child.
        started = ::CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(line.data()), nullptr,
                                   nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    }
    ::CloseHandle(in.read), ::CloseHandle(out.write), ::CloseHandle(err.write);
    ProgramResult result;
    if (!started) {
        ::CloseHandle(in.write), ::CloseHandle(out.read), ::CloseHandle(err.read);
        return result;
    }
    // Feeding from its own thread lets the readers below empty the output pipes meanwhile, so a
    // child that prints before it has read all its input cannot block both sides. Closing the
    // handle is what ends the child's input.
    std::thread feeder([&] {
        DWORD written = 0;
        if (!input.empty())
            ::WriteFile(in.write, input.data(), DWORD(input.size()), &written, nullptr);
        ::CloseHandle(in.write);
    });
    std::mutex mutex;
    std::thread outReader([&] { Drain(out.read, result.out, mutex); });
    std::thread errReader([&] { Drain(err.read, result.err, mutex); });
    if (onFirstErrorLine) {
        for (;;) {
            {
                const std::lock_guard lock(mutex);
                if (result.err.find('\n') != std::string::npos) break;
            }
            // The wait of up to 10 ms paces the search, and ends it when the program exits without
            // a line.
            if (::WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
        }
        onFirstErrorLine(int(process.dwProcessId));
    }
    // After the joins no other thread touches result, so it needs no lock from here on.
    feeder.join(), outReader.join(), errReader.join();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    // A code above the int range turns negative: 0xC0000005 becomes -1073741819. If the call
    // fails, exitCode keeps its -1.
    if (::GetExitCodeProcess(process.hProcess, &exitCode)) result.exitCode = int(exitCode);
    ::CloseHandle(process.hProcess), ::CloseHandle(process.hThread);
    ::CloseHandle(out.read), ::CloseHandle(err.read);
    return result;
}

}  // namespace zandrel::test
