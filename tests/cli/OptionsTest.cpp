/*
 * Runs ParseOptions on argument lists and checks the resulting Options, or the text of the
 * UsageError it throws. The lists hold no program name; they start with the first real argument.
 * Accepted spellings, values that look like options, memory sizes and faulty input are covered in
 * turn.
 */
#include <gtest/gtest.h>

#include "Options.h"

namespace zandrel::cli {
namespace {

using Arguments = std::vector<std::string>;

// Long names may be shortened, short flags may be bundled, and a bundle may end in an option with
// its value, as in -kqj3. A job count of 0 means that none was given.
TEST(Options, AcceptsTheFormsGnuToolsAccept) {
    const struct {
        Arguments arguments;
        int jobs;
        bool keepGoing, quiet;
    } cases[] = {
        {{"-j4", "a"}, 4, false, false},
        {{"-j", "4", "a"}, 4, false, false},
        {{"--jobs=4", "a"}, 4, false, false},
        {{"--jobs", "4", "a"}, 4, false, false},
        {{"--jo=4", "a"}, 4, false, false},
        {{"-qk", "a"}, 0, true, true},
        {{"-kqj3", "a"}, 3, true, true},
        {{"--keep", "--qu", "a"}, 0, true, true},
        {{"a", "-q", "--keep-going"}, 0, true, true},  // options after files
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const Options options = ParseOptions(c.arguments);
        EXPECT_EQ(options.jobs, c.jobs);
        EXPECT_EQ(options.keepGoing, c.keepGoing);
        EXPECT_EQ(options.quiet, c.quiet);
        // With "-j 4 a", the 4 must be consumed as the value and not be left among the files.
        EXPECT_EQ(options.files, Arguments{"a"});
    }
}

// An option that needs a value takes the next argument whatever it looks like, so --to gets
// "-png". A single "-" before the double dash asks for standard input; after it, "-" and
// "--jobs=2" are plain file names.
TEST(Options, TakesValuesThatLookLikeOptionsAndEndsOptionsAtDoubleDash) {
    const Options options =
        ParseOptions({"--to", "-png", "--out=-q", "b", "-", "--", "-k", "-", "--jobs=2"});
    EXPECT_EQ(options.to, "-png");
    EXPECT_EQ(options.out, "-q");
    EXPECT_FALSE(options.keepGoing);
    EXPECT_EQ(options.jobs, 0);
    EXPECT_TRUE(options.readStdin);
    EXPECT_EQ(options.files, (Arguments{"b", "-k", "-", "--jobs=2"}));
}

// Units are powers of 1024 in either case, with or without a trailing B or iB, and a bare number
// is in MiB: "512" equals "512M", and "2T" is 2^20 shifted by 21, or 2^41 bytes. A percentage
// fills the other member instead.
TEST(Options, ReadsAMemoryBudgetInBinaryUnitsOrAsAShare) {
    constexpr std::uint64_t kMiB = 1 << 20;
    const struct {
        std::string value;
        MemoryAmount amount;
    } cases[] = {
        {"512", {.bytes = 512 * kMiB}},   {"512M", {.bytes = 512 * kMiB}},
        {"64k", {.bytes = 64 << 10}},     {"4G", {.bytes = 4096 * kMiB}},
        {"4GiB", {.bytes = 4096 * kMiB}}, {"4gb", {.bytes = 4096 * kMiB}},
        {"2T", {.bytes = kMiB << 21}},    {"25%", {.percent = 25}},
        {"100%", {.percent = 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Options options = ParseOptions({"--memory", c.value, "a"});
        ASSERT_TRUE(options.memory);
        EXPECT_EQ(*options.memory, c.amount);
    }
    EXPECT_FALSE(ParseOptions({"a"}).memory);
}

// An unknown option or a missing value is reported in the spelling the user typed, but a bad value
// under the full name, so "-jx" complains about --jobs. The last size overflows: 99999999 times
// 2^40 is about 1.1e20, beyond the 1.8e19 that 64 bits hold.
TEST(Options, NamesTheFaultyOptionAsWritten) {
    const struct {
        Arguments arguments;
        std::string message;
    } cases[] = {
        {{"-x"}, "unknown option '-x'"},
        {{"--quiet", "-qxk"}, "unknown option '-x'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--vers=1"}, "--vers takes no value"},
        {{"-q", "-j"}, "-j needs a value"},
        {{"-qj"}, "-j needs a value"},
        {{"--jobs"}, "--jobs needs a value"},
        {{"--out"}, "--out needs a value"},
        {{"-jx"}, "--jobs needs a whole number of at least 1, not 'x'"},
        {{"--jobs=4x"}, "--jobs needs a whole number of at least 1, not '4x'"},
        {{"--memory"}, "--memory needs a value"},
        {{"--memory=0"}, "--memory needs a size such as 512M, 4G or 25%, not '0'"},
        {{"--memory=4X"}, "--memory needs a size such as 512M, 4G or 25%, not '4X'"},
        {{"--memory=101%"}, "--memory needs a size such as 512M, 4G or 25%, not '101%'"},
        {{"--memory=-1G"}, "--memory needs a size such as 512M, 4G or 25%, not '-1G'"},
        {{"--memory=99999999T"}, "--memory needs a size such as 512M, 4G or 25%, not '99999999T'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ParseOptions(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace zandrel::cli
