#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// What the one-job and the parallel runs report to the one who started them (zandrel-convert's
// console, or a stand-in), and the one thing they ask it. The parallel run calls it from
// several threads at once. Its reports come while the run holds none of the locks that guard
// its state; only the scheduler's reports of outcomes come one at a time, so that their counts
// come in order. StopRequested is asked under the scheduler's lock, so it only reads a flag.
class RunHost {
public:
    virtual ~RunHost() = default;

    // The conversion of a file begins.
    virtual void FileStarts(std::u16string_view source) = 0;
    // The notes the conversion of the source made while decoding, oldest first; reported when
    // its conversion has ended, before its outcome, whether it succeeded or failed.
    virtual void FileNotes(std::u16string_view source, const std::vector<std::string>& notes) = 0;
    // A failed conversion's error worded for the user.
    virtual std::string FailureText(const std::exception& error) const = 0;
    // The converted-th file of total is written.
    virtual void FileConverted(int converted, int total, std::u16string_view source) = 0;
    // A failed file, with the text to show.
    virtual void Failure(std::string_view text) = 0;
    // Whether the user asked the run to stop: the files under way finish and no other starts.
    virtual bool StopRequested() = 0;
};

}  // namespace zandrel
