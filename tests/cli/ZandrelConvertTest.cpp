#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <csignal>
#endif

#include "BatchRun.h"
#include "FileAccess.h"
#include "FixturePath.h"
#include "Picture.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "Utf16.h"
#include "bmp/BmpCodec.h"

namespace zandrel {
namespace {

using test::EntriesOf;
using test::Lines;
using test::ProgramResult;
using test::ReadFileBytes;
using test::TempDir;

std::string Fixture(const std::string& name) {
    return test::FixturePath("convert/" + name);
}

ProgramResult Convert(const std::vector<std::string>& arguments, const std::string& input = {}) {
    return test::RunProgram(ZANDREL_CONVERT, arguments, input);
}

// The system's text for a file that is not there.
std::string NotFoundText() {
#ifdef _WIN32
    return SystemErrorText(ERROR_FILE_NOT_FOUND);
#else
    return "No such file or directory";
#endif
}

std::string Progress(int done, int total, const std::string& source) {
    return ToUtf8(ProgressCaption(done, total, FromUtf8(source)));
}

TEST(ZandrelConvert, RefusesAnIncompleteOrUnknownCommandLine) {
    const std::string picture = Fixture("photo.jpg");
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--out", "/tmp", picture}, "请选择要转换的图片格式"},
        {{"--to", ".png", picture}, "请选择要保存到的文件夹位置"},
        {{"--to", ".png", "--out=", picture}, "请选择要保存到的文件夹位置"},
        {{"--to", ".png", "--out", "/tmp"}, "zandrel-convert: no pictures given"},
        {{"--bogus", picture}, "zandrel-convert: unknown option '--bogus'"},
        {{"-qx", picture}, "zandrel-convert: unknown option '-x'"},
        {{"--to", ".png", "--out", "/tmp", "--jobs", "0", picture},
         "zandrel-convert: --jobs needs a whole number of at least 1, not '0'"},
        {{"--quiet=yes", picture}, "zandrel-convert: --quiet takes no value"},
        {{"--to"}, "zandrel-convert: --to needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramResult result = Convert(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        ASSERT_FALSE(Lines(result.err).empty());
        EXPECT_EQ(Lines(result.err).front(), c.message);
    }
}

TEST(ZandrelConvert, AnswersHelpAndVersion) {
    const ProgramResult help = Convert({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: zandrel-convert --to EXT --out FOLDER"), std::string::npos);
    for (const char* form :
         {"-j, --jobs=N", "-k, --keep-going", "-q, --quiet", "-v, --verbose", "-h, --help"})
        EXPECT_NE(help.out.find(form), std::string::npos) << form;
    const ProgramResult version = Convert({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("zandrel-convert ", 0), 0u);
}

// The warnings come first and change nothing: the PNG, last in the list, is what stays.
TEST(ZandrelConvert, WarnsOnceBeforeTheFirstFileUnlessQuiet) {
    TempDir dir, other;
    const std::string png = other / "photo.png";
    std::filesystem::copy_file(Fixture("alpha.png"), png);
    const std::vector<std::string> files = {Fixture("photo.jpg"), png};
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> arguments = {"--jobs", jobs, "--to", "jpeg", "--out", dir.Path()};
        arguments.insert(arguments.end(), files.begin(), files.end());
        const ProgramResult result = Convert(arguments);
        EXPECT_EQ(result.exitCode, 0);
        const std::vector<std::string> lines = Lines(result.err);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0],
                  "zandrel-convert: warning: 'jpeg' names none of the picture formats "
                  ".jpg, .png, .bmp and .gif: every file is copied unchanged under "
                  "this extension");
        EXPECT_EQ(lines[1], "zandrel-convert: warning: '" + files[0] + "' and '" + png +
                                "' both become '" + dir / "photo.jpeg" +
                                "'; the last one in the list wins");
        EXPECT_EQ(lines[4], "进度:完成100%");
        EXPECT_EQ(ReadFileBytes(dir / "photo.jpeg"), ReadFileBytes(png));
    }
    const ProgramResult quiet =
        Convert({"-q", "--to", "jpeg", "--out", dir.Path(), files[0], files[1]});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST(ZandrelConvert, OneJobRunsTheBatchWithAProgressLinePerFile) {
    TempDir dir;
    const ProgramResult result = Convert({"--jobs", "1", "--to", "bmp", "--out", dir.Path(),
                                          Fixture("photo.jpg"), Fixture("anim.gif")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Lines(result.err),
              (std::vector<std::string>{Progress(1, 2, Fixture("photo.jpg")),
                                        Progress(2, 2, Fixture("anim.gif")), "进度:完成100%"}));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"anim.bmp", "photo.bmp"}));
}

TEST(ZandrelConvert, TheFirstFailureEndsTheRunWithTheErrorBoxWording) {
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        const ProgramResult result =
            Convert({"--jobs", jobs, "--to", ".png", "--out", dir.Path(), Fixture("text.txt")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(Lines(result.err), std::vector<std::string>{"Invalid image."});
        EXPECT_TRUE(dir.Entries().empty());
    }
    TempDir dir;
    const ProgramResult result =
        Convert({"-j", "1", "--to", ".png", "--out", dir.Path(), Fixture("photo.jpg"),
                 dir / "missing.gif", Fixture("alpha.png")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Lines(result.err),
              (std::vector<std::string>{
                  Progress(1, 3, Fixture("photo.jpg")),
                  "Cannot open file \"" + dir / "missing.gif" + "\". " + NotFoundText() + "."}));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"photo.png"});
}

TEST(ZandrelConvert, KeepGoingConvertsEverythingElseAndSummarises) {
    TempDir dir;
    const ProgramResult result =
        Convert({"--keep-going", "--jobs", "2", "--to", ".gif", "--out", dir.Path(),
                 Fixture("photo.jpg"), Fixture("text.txt"), Fixture("bitmap.bmp")});
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), Fixture("text.txt") + ": Invalid image."),
              lines.end());
    EXPECT_EQ(lines.back(), "2 converted, 1 failed");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bitmap.gif", "photo.gif"}));
}

// --verbose adds the reason a picture was refused, and says which files the fast PNG reader
// handed to the general one, in the one-job run and in parallel.
TEST(ZandrelConvert, VerboseAddsTheReasonAndTheDecodingNotes) {
    const std::string interlaced = test::FixturePath("png/rgb8-interlaced.png");
    const std::string refused = "Invalid image. (no container recognises the first bytes)";
    const std::string handedOver =
        interlaced +
        ": PNG: fast reader handed the file to libspng: interlaced, or a header not taken";
    {
        // One job: the first file is converted before the second fails. In parallel the second
        // may fail before the first starts, which then never does; the run below keeps going.
        TempDir dir;
        const ProgramResult result = Convert({"--verbose", "-qj1", "--to", "bmp", "--out",
                                              dir.Path(), interlaced, Fixture("text.txt")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(Lines(result.err), (std::vector<std::string>{handedOver, refused}));
    }
    TempDir dir;
    const ProgramResult result = Convert({"-vk", "--to", "bmp", "--out", dir.Path(), interlaced,
                                          Fixture("text.txt"), Fixture("photo.jpg")});
    const std::vector<std::string> lines = Lines(result.err);
    for (const std::string& line : {handedOver, Fixture("text.txt") + ": " + refused})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST(ZandrelConvert, ReadsPathsFromStandardInputAndQuietDropsProgress) {
    TempDir dir;
    const ProgramResult result =
        Convert({"--to", "jpg", "--out", dir.Path(), "--quiet", "-"},
                Fixture("alpha.png") + "\n\n" + Fixture("scan.tiff") + "\r\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"alpha.jpg", "scan.jpg"}));
}

#ifdef _WIN32
TEST(ZandrelConvert, NamesThatAreNotUtf8) {
    GTEST_SKIP() << "Windows file names are UTF-16, never bytes in another encoding; "
                    "ChineseNamesFromArgumentsAndFromUtf16Input checks Chinese names there";
}

TEST(ZandrelConvert, ChineseNamesFromArgumentsAndFromUtf16Input) {
    TempDir in, out;
    const std::filesystem::path folder = std::filesystem::path(FromUtf8(out / "输出"));
    const std::filesystem::path source = std::filesystem::path(FromUtf8(in / "照片.png"));
    std::filesystem::copy_file(Fixture("alpha.png"), source);
    std::filesystem::create_directory(folder);
    const std::string folderUtf8 = ToUtf8(folder.u16string()),
                      sourceUtf8 = ToUtf8(source.u16string());
    const ProgramResult fromArgument =
        Convert({"-j1", "--to", ".bmp", "--out", folderUtf8, sourceUtf8});
    EXPECT_EQ(fromArgument.exitCode, 0);
    EXPECT_EQ(Lines(fromArgument.err).front(), Progress(1, 1, sourceUtf8));
    // A list saved by Notepad as "Unicode": UTF-16 with a byte order mark, CR LF line ends.
    std::string list = "\xFF\xFE";
    for (const char16_t unit : source.u16string() + u"\r\n")
        list += std::string{char(unit & 0xFF), char(unit >> 8)};
    const ProgramResult fromInput = Convert({"-j2", "--to=.gif", "--out", folderUtf8, "-"}, list);
    EXPECT_EQ(fromInput.exitCode, 0);
    std::vector<std::u16string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().u16string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"照片.bmp", u"照片.gif"}));
}
#else
// "照片" and "出" in GBK, as an archive made on Windows leaves them: not valid UTF-8.
const std::string kGbkPhoto = "\xd5\xd5\xc6\xac";
const std::string kGbkOut = "\xb3\xf6";

TEST(ZandrelConvert, ConvertsFileNamesThatAreNotUtf8ToTheSameBytes) {
    TempDir in, out;
    const std::string source = in / (kGbkPhoto + ".png"), folder = out / kGbkOut;
    std::filesystem::copy_file(Fixture("alpha.png"), source);
    std::filesystem::create_directory(folder);
    // One job runs the window's batch run, more run in parallel: both from arguments and
    // from standard input.
    const ProgramResult fromArgument = Convert({"-j1", "--to", ".bmp", "--out", folder, source});
    EXPECT_EQ(fromArgument.exitCode, 0);
    // Shown with the replacement character where a byte is not UTF-8.
    EXPECT_EQ(Lines(fromArgument.err).front(), Progress(1, 1, source));
    EXPECT_NE(Lines(fromArgument.err).front().find("\uFFFD\uFFFD"), std::string::npos);
    const ProgramResult fromInput = Convert({"-kj2", "--to=.gif", "--out", folder, "-"},
                                            source + "\n" + in / (kGbkPhoto + "-gone.png"));
    EXPECT_EQ(fromInput.exitCode, 1);
    // Two jobs: the failure and the other file's progress come in either order.
    const std::string failure =
        ToUtf8(FromUtf8(in / kGbkPhoto)) + "-gone.png: Cannot open file \"" +
        ToUtf8(FromUtf8(in / kGbkPhoto)) + "-gone.png\". No such file or directory.";
    const std::vector<std::string> inputLines = Lines(fromInput.err);
    EXPECT_NE(std::find(inputLines.begin(), inputLines.end(), failure), inputLines.end())
        << fromInput.err;

    ASSERT_EQ(EntriesOf(folder),
              (std::vector<std::string>{kGbkPhoto + ".bmp", kGbkPhoto + ".gif"}));
    Picture original;
    original.LoadFromFile(FromUtf8(Fixture("alpha.png")));
    for (const std::string& name : EntriesOf(folder)) {
        Picture picture;
        picture.LoadFromFile(FromFileName(folder + "/" + name));
        EXPECT_EQ(picture.DecodedFrame().width, original.DecodedFrame().width);
        EXPECT_EQ(picture.DecodedFrame().height, original.DecodedFrame().height);
    }
}

#endif

// Converts the same list with one job and with four, into two folders.
// One job, four jobs, and four jobs under a memory budget so small that every file runs alone.
void ExpectSameOutputs(const std::vector<std::string>& sources, const std::string& extension) {
    TempDir one, four, budgeted;
    std::vector<std::string> common = {"--quiet", "--to", extension};
    common.insert(common.end(), sources.begin(), sources.end());
    auto run = [&](const char* jobs, const TempDir& out, const char* memory = "50%") {
        std::vector<std::string> arguments = {"--jobs", jobs,    "--memory",
                                              memory,   "--out", out.Path()};
        arguments.insert(arguments.end(), common.begin(), common.end());
        return Convert(arguments).exitCode;
    };
    ASSERT_EQ(run("1", one), 0);
    ASSERT_EQ(run("4", four), 0);
    ASSERT_EQ(run("4", budgeted, "1k"), 0);
    ASSERT_EQ(one.Entries(), four.Entries());
    ASSERT_EQ(one.Entries(), budgeted.Entries());
    for (const std::string& name : one.Entries()) {
        EXPECT_EQ(ReadFileBytes(one / name), ReadFileBytes(four / name)) << name;
        EXPECT_EQ(ReadFileBytes(one / name), ReadFileBytes(budgeted / name)) << name;
    }
}

TEST(ZandrelConvert, ParallelJobsWriteWhatOneJobWrites) {
    TempDir sources;
    // Several sources sharing one destination name: the last in the list must win.
    std::vector<std::string> list;
    for (const char* name : {"photo.jpg", "alpha.png", "bitmap.bmp", "anim.gif", "scan.tiff",
                             "palette.gif", "pages.tiff"}) {
        const std::string folder = sources / name;
        std::filesystem::create_directory(folder + ".d");
        std::filesystem::copy_file(Fixture(name), folder + ".d/same.img");
        list.push_back(folder + ".d/same.img");
        list.push_back(Fixture(name));
    }
    ExpectSameOutputs(list, ".png");
    ExpectSameOutputs(list, ".gif");
}

// Large pictures converted one after another: in the window's run (one job) and in the
// parallel run under a budget that lets one in at a time, and by one job of the parallel run
// (--keep-going) under the default budget, where the first picture's memory, 100 MB, goes back
// to the system because it is large. Each run's peak is that of one of the pictures alone: the
// memory the first one freed does not stay beside the next one. The decoded pictures are 64
// and 100 MB; two files' estimated cost does not fit in the budgets given.
TEST(ZandrelConvert, PicturesOneAfterAnotherPeakAtOnePicturesMemory) {
#ifdef _WIN32
    GTEST_SKIP() << "the peak memory of a program is read from the system on Linux only";
#endif
    struct Case {
        const char* picture;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"screen-8000.gif", {"--jobs", "1", "--memory", "200M"}},
        {"screen-8000.gif", {"--jobs", "3", "--memory", "200M"}},
        {"screen-10000.gif", {"--jobs", "1", "--keep-going"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.options[1] + " " + c.options[2]);
        TempDir in, alone, run;
        std::vector<std::string> three;
        for (const char* name : {"a.gif", "b.gif", "c.gif"}) {
            std::filesystem::copy_file(Fixture(c.picture), in / name);
            three.push_back(in / name);
        }
        auto convert = [&](const TempDir& out, const std::vector<std::string>& files) {
            std::vector<std::string> arguments = {"--quiet", "--to", ".png", "--out", out.Path()};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            arguments.insert(arguments.end(), files.begin(), files.end());
            const ProgramResult result = Convert(arguments);
            EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
            return result.peakBytes;
        };
        const std::uint64_t one = convert(alone, {three[0]});
        const std::uint64_t all = convert(run, three);
        ASSERT_EQ(run.Entries().size(), 3u);
        // A few megabytes of difference between two runs; a second picture kept is 64 MB more.
        EXPECT_LE(all, one + (8u << 20)) << "one alone peaks at " << one;
    }
}

// A picture big enough that converting it takes a noticeable time.
std::string WriteLargeBitmap(const TempDir& dir) {
    Frame frame = MakeFrame(2400, 1600, PixelFormat::Rgb8);
    std::mt19937 random(7);
    for (std::uint8_t& sample : frame.pixels) sample = std::uint8_t(random());
    const Bytes bmp = kBmpCodec.encode(frame);
    const std::string path = dir / "large.bmp";
    test::WriteFileBytes(path, bmp);
    return path;
}

TEST(ZandrelConvert, CtrlCLetsFilesUnderWayFinishAndStartsNoOther) {
#ifdef _WIN32
    // Ctrl-C reaches the processes attached to a console. Wine's console for a program started
    // from a terminal passes no control events on; a console of the test's own does.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
#endif
    TempDir in, out;
    const std::string large = WriteLargeBitmap(in);
    std::vector<std::string> arguments = {"--jobs", "2", "--to", ".png", "--out", out.Path()};
    for (int i = 0; i < 24; ++i) {
        const std::string copy = in / ("copy" + std::to_string(i) + ".bmp");
        std::filesystem::create_hard_link(large, copy);
        arguments.push_back(copy);
    }
#ifdef _WIN32
    // Ctrl-C as typed: every process on the console gets it, and this one lets it pass.
    const auto interrupt = [](int) {
        ::SetConsoleCtrlHandler(nullptr, TRUE);
        ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    };
#else
    const auto interrupt = [](int pid) { ::kill(pid, SIGINT); };
#endif
    const ProgramResult result = test::RunProgram(ZANDREL_CONVERT, arguments, {}, interrupt);
#ifdef _WIN32
    ::SetConsoleCtrlHandler(nullptr, FALSE);
#endif
    EXPECT_EQ(result.exitCode, 130);
    const std::vector<std::string> written = out.Entries();
    EXPECT_GE(written.size(), 1u);
    EXPECT_LT(written.size(), 24u);
    for (const std::string& name : written) {
        ASSERT_EQ(name.rfind("copy", 0), 0u) << "left behind: " << name;
        Picture picture;
        picture.LoadFromFile(FromUtf8(out / name));
        EXPECT_EQ(picture.DecodedFrame().width, 2400u);
    }
}

// The threads of the process PID now; -1 when they cannot be counted (it has ended).
int ThreadsOf(int pid) {
#ifdef _WIN32
    // PID is a Windows process id, which Wine does not share with the Linux process: the
    // system's list of every thread, each with the process it belongs to.
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == DWORD(pid)) ++count;
    }
    ::CloseHandle(snapshot);
    return count;
#else
    std::error_code error;
    const auto entries =
        std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
    if (error) return -1;
    return int(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)));
#endif
}

// The threads of a process, counted now and then from another thread until it has ended.
class ThreadCountWatch {
public:
    void Start(int pid) {
        sampler_ = std::jthread([this, pid](std::stop_token stop) {
            while (!stop.stop_requested()) {
                const int count = ThreadsOf(pid);
                if (count < 0) return;
                highest_ = std::max(highest_.load(), count);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    int Highest() {
        sampler_ = {};
        return highest_;
    }

private:
    std::atomic<int> highest_{0};
    std::jthread sampler_;
};

// Files whose PNGs are compressed in many parts, more jobs than the machine may have
// processors: the files and their parts share one pool, so the process never has more
// threads than the larger of the two.
TEST(ZandrelConvert, JobsAndTheirPartsShareOneThreadBudget) {
    TempDir in, out;
    const std::string large = WriteLargeBitmap(in);
    const int jobs = 3;
    std::vector<std::string> arguments = {"--jobs",  std::to_string(jobs), "--to", ".png", "--out",
                                          out.Path()};
    for (int i = 0; i < 12; ++i) {
        const std::string copy = in / ("copy" + std::to_string(i) + ".bmp");
        std::filesystem::create_hard_link(large, copy);
        arguments.push_back(copy);
    }
    ThreadCountWatch watch;
    const ProgramResult result =
        test::RunProgram(ZANDREL_CONVERT, arguments, {}, [&](int pid) { watch.Start(pid); });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const int budget = std::max(int(std::thread::hardware_concurrency()), jobs);
    const int highest = watch.Highest();
    EXPECT_GE(highest, 1) << "the watch never saw the program's threads";
    EXPECT_LE(highest, budget);
    EXPECT_EQ(out.Entries().size(), 12u);
}

}  // namespace
}  // namespace zandrel
