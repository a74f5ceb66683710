#include "FileAccess.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif
#include <filesystem>
#include <fstream>

#include "Errors.h"
#include "FileMapping.h"
#include "FileStamp.h"
#include "FixturePath.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "Utf16.h"

namespace zandrel {
namespace {

using test::MessageOf;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::u16string U16(const std::string& text) {
    return FromUtf8(text);
}

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', '!'};

TEST(ReadWholeFile, ReadsEveryByte) {
    TempDir dir;
    Bytes content(100000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = std::uint8_t(i * 31);
    WriteFileBytes(dir / "data", content);
    EXPECT_EQ(ReadWholeFile(U16(dir / "data")), content);
    WriteFileBytes(dir / "empty", {});
    EXPECT_TRUE(ReadWholeFile(U16(dir / "empty")).empty());
}

TEST(Utf16, ConvertsBothWaysAndReplacesBrokenSequences) {
    const std::u16string text = u"图片/\U0001F600.png";
    EXPECT_EQ(ToUtf8(text), "图片/\xF0\x9F\x98\x80.png");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(FromUtf8("a\xFF"
                       "b\xE4\xB8"),
              u"a\uFFFDb\uFFFD\uFFFD");
    EXPECT_EQ(FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
}

TEST(FileMapping, IsTheFilesOwnPagesNotACopy) {
    TempDir dir;
    const std::string path = dir / "data";
    // Several pages, and more than Windows' 64 KiB granularity of mappings.
    Bytes content(200001);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = std::uint8_t(i * 7);
    WriteFileBytes(path, content);
    const FileMapping mapping(U16(path));
    ASSERT_EQ(Bytes(mapping.Bytes().begin(), mapping.Bytes().end()), content);
    // Written into the file after it was mapped: a mapping shows it, bytes read beforehand
    // would not.
    {
        std::fstream file(std::filesystem::path(U16(path)),
                          std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(content.size() - 2));
        file.write("zz", 2);
    }
    EXPECT_EQ(mapping.Bytes()[content.size() - 2], 'z');
    EXPECT_EQ(mapping.Bytes()[content.size() - 1], 'z');
}

TEST(FileMapping, PagesLetGoAreReadAgainFromTheFile) {
    TempDir dir;
    const std::string path = dir / "data";
    Bytes content(300001);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = std::uint8_t(i * 13);
    WriteFileBytes(path, content);
    const FileMapping mapping(U16(path));
    ASSERT_EQ(Bytes(mapping.Bytes().begin(), mapping.Bytes().end()), content);
    mapping.Release(1, 200000);
    mapping.Release(0, content.size() + 5);
    EXPECT_EQ(Bytes(mapping.Bytes().begin(), mapping.Bytes().end()), content);
}

// Pieces appended and placed at offsets, in any order, make the file; the old one stays whole
// until Commit, and without Commit nothing is left beside it.
TEST(ReplacingFile, PlacesPiecesAndReplacesTheOldFileOnlyOnCommit) {
    const ByteView head(reinterpret_cast<const std::uint8_t*>("head"), 4);
    const ByteView middle(reinterpret_cast<const std::uint8_t*>("middle"), 6);
    const ByteView tail(reinterpret_cast<const std::uint8_t*>("tail"), 4);
    const std::string whole = "headmiddletail";
    for (const PendingFile pending :
         {PendingFile::UnnamedWhereSupported, PendingFile::AlwaysNamed}) {
        SCOPED_TRACE(int(pending));
        TempDir dir;
        const std::string path = dir / "out.bin";
        WriteFileBytes(path, kOld);
        {
            ReplacingFile file(U16(path), pending);
            file.Append(head);
            file.WriteAt(10, tail);
            file.WriteAt(4, middle);
            EXPECT_EQ(ReadFileBytes(path), kOld);
        }
        EXPECT_EQ(ReadFileBytes(path), kOld);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.bin"});
        ReplacingFile file(U16(path), pending);
        file.WriteAt(10, tail);
        file.WriteAt(0, head);
        file.WriteAt(4, middle);
        file.Commit();
        EXPECT_EQ(ReadFileBytes(path), Bytes(whole.begin(), whole.end()));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.bin"});
    }
}

#ifndef _WIN32
// Another program shortens a mapped file: the pages past its new end read as zeros and the
// mapping says it was cut short, where the system would end the process with SIGBUS. Any other
// SIGBUS keeps its effect: one sent to the process, and a fault in a mapping of someone else's.
TEST(FileMapping, ReadsZerosPastTheEndOfAFileShortenedUnderIt) {
    TempDir dir;
    const std::string path = dir / "data";
    const long page = ::sysconf(_SC_PAGESIZE);
    const Bytes content(std::size_t(page) * 8, 0x5A);
    WriteFileBytes(path, content);
    {
        const FileMapping mapping(U16(path));
        ASSERT_EQ(mapping.Bytes().size(), content.size());
        EXPECT_EQ(mapping.Bytes()[0], 0x5A);
        ASSERT_EQ(::truncate(path.c_str(), page * 2 + 10), 0);
        EXPECT_FALSE(mapping.CutShort());
        EXPECT_EQ(mapping.Bytes()[page * 2 + 9], 0x5A);
        EXPECT_EQ(mapping.Bytes()[page * 2 + 10], 0);  // the rest of the last page, no fault
        EXPECT_FALSE(mapping.CutShort());
        EXPECT_EQ(mapping.Bytes()[page * 5 + 3], 0);
        EXPECT_EQ(mapping.Bytes()[content.size() - 1], 0);
        EXPECT_TRUE(mapping.CutShort());
        EXPECT_EQ(MessageOf<EReadError>([&] { mapping.CheckWhole(); }), "Stream read error");
        const FileMapping again(U16(path));
        EXPECT_EQ(again.Bytes().size(), std::size_t(page * 2 + 10));
        EXPECT_FALSE(again.CutShort());
        EXPECT_NO_THROW(again.CheckWhole());
    }
    WriteFileBytes(path, content);
    const FileMapping watched(U16(path));  // the handler is in place
    EXPECT_EXIT(::raise(SIGBUS), ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            const int file = ::open(path.c_str(), O_RDONLY);
            const auto* bytes = static_cast<const volatile std::uint8_t*>(
                ::mmap(nullptr, content.size(), PROT_READ, MAP_SHARED, file, 0));
            if (::ftruncate(::open(path.c_str(), O_WRONLY), 0) != 0) std::exit(1);
            std::exit(bytes[page * 4]);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}
#endif

TEST(FileMapping, IsEmptyForAnEmptyFileAFolderOrAMissingFile) {
    TempDir dir;
    WriteFileBytes(dir / "empty", {});
    for (const std::string& path : {dir / "empty", dir.Path(), dir / "none"})
        EXPECT_TRUE(FileMapping(U16(path)).Bytes().empty()) << path;
}

TEST(StampOf, TellsASizeAndAnotherFileUnderTheSameName) {
    TempDir dir;
    const std::string path = dir / "photo.png";
    EXPECT_EQ(StampOf(U16(path)), std::nullopt);
    WriteFileBytes(path, kOld);
    // A time in whole seconds, which every system's way of setting it keeps exactly.
    const std::filesystem::file_time_type time =
        std::chrono::floor<std::chrono::seconds>(std::filesystem::last_write_time(path));
    std::filesystem::last_write_time(path, time);
    const std::optional<FileStamp> first = StampOf(U16(path));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, kOld.size());
    EXPECT_EQ(StampOf(U16(path)), first);
    // The same bytes in a new file under the same name, with the old file's time of writing:
    // another file all the same.
    WriteFileReplacing(U16(path), kOld);
    std::filesystem::last_write_time(path, time);
    const std::optional<FileStamp> replaced = StampOf(U16(path));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->modifiedNanoseconds, first->modifiedNanoseconds);
    EXPECT_NE(replaced->file, first->file);
    EXPECT_NE(replaced, first);
}

#ifdef _WIN32
TEST(FileAccessPosix, SkippedOnWindows) {
    GTEST_SKIP() << "POSIX paths, errno texts, permission bits, symbolic links and file-size "
                    "limits; FileAccessWindowsTest checks the Windows counterparts";
}
#else
TEST(FullPath, ResolvesAgainstTheCurrentFolderLexically) {
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(FullPath(u"/a/b/../c/./d.png"), u"/a/c/d.png");
    EXPECT_EQ(FullPath(u"//a///b"), u"/a/b");
    EXPECT_EQ(FullPath(u"/.."), u"/");
    EXPECT_EQ(FullPath(u"/out/"), u"/out/");
    EXPECT_EQ(FullPath(u"pic.png"), U16(cwd + "/pic.png"));
    EXPECT_EQ(FullPath(u"../x"), U16(std::filesystem::path(cwd).parent_path().string() + "/x"));
}

TEST(SystemErrorText, IsTheSystemsTextWithoutTrailingStops) {
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemErrorText(EACCES), "Permission denied");
}

TEST(ReadWholeFile, MissingFileOrFolderIsAnOpenErrorWithTheFullPath) {
    TempDir dir;
    EXPECT_EQ(MessageOf<EFOpenError>([&] { ReadWholeFile(U16(dir / "none.png")); }),
              "Cannot open file \"" + dir / "none.png" + "\". No such file or directory");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { ReadWholeFile(U16(dir.Path())); }),
              "Cannot open file \"" + dir.Path() + "\". Is a directory");
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(MessageOf<EFOpenError>([&] { ReadWholeFile(u"no/such/../file.png"); }),
              "Cannot open file \"" + cwd + "/no/file.png\". No such file or directory");
}

constexpr PendingFile kPendingFiles[] = {PendingFile::UnnamedWhereSupported,
                                         PendingFile::AlwaysNamed};

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

TEST(WriteFileReplacing, CreatesAndReplacesFiles) {
    for (const PendingFile pending : kPendingFiles) {
        SCOPED_TRACE(int(pending));
        TempDir dir;
        const std::string path = dir / "out.bin";
        WriteFileReplacing(U16(path), kOld, pending);
        EXPECT_EQ(ReadFileBytes(path), kOld);
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666u & ~CurrentUmask());
        ::chmod(path.c_str(), 0640);
        WriteFileReplacing(U16(path), kNew, pending);
        EXPECT_EQ(ReadFileBytes(path), kNew);
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.bin"});
    }
}

TEST(WriteFileReplacing, WritesThroughASymbolicLink) {
    TempDir dir;
    WriteFileBytes(dir / "target", kOld);
    std::filesystem::create_symlink(dir / "target", dir / "link");
    WriteFileReplacing(U16(dir / "link"), kNew);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(ReadFileBytes(dir / "target"), kNew);
}

TEST(WriteFileReplacing, RefusesWhatCannotBeReplacedAndLeavesItAlone) {
    TempDir dir;
    const std::string readOnly = dir / "ro.png";
    WriteFileBytes(readOnly, kOld);
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_EQ(MessageOf<EFCreateError>([&] { WriteFileReplacing(U16(readOnly), kNew); }),
              "Cannot create file \"" + readOnly + "\". Permission denied");
    EXPECT_EQ(ReadFileBytes(readOnly), kOld);

    const std::string missingFolder = dir / "missing/out.png";
    EXPECT_EQ(MessageOf<EFCreateError>([&] { WriteFileReplacing(U16(missingFolder), kNew); }),
              "Cannot create file \"" + missingFolder + "\". No such file or directory");

    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(MessageOf<EFCreateError>([&] { WriteFileReplacing(U16(dir / "folder"), kNew); }),
              "Cannot create file \"" + dir / "folder" + "\". Is a directory");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder", "ro.png"}));
}

// Runs a replacement in a child process whose files may not grow past 'limit' bytes.
int ReplaceUnderFileSizeLimit(const std::string& path, ByteView data, rlim_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            WriteFileReplacing(FromUtf8(path), data);
        } catch (const EWriteError&) {
            ::_exit(3);
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WriteFileReplacing, AWriteThatFallsShortKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir / "photo.png";
    WriteFileBytes(path, kOld);
    const Bytes big(64 * 1024, 'x');
    EXPECT_EQ(ReplaceUnderFileSizeLimit(path, big, 4096), 3);
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"photo.png"});
    EXPECT_EQ(ReplaceUnderFileSizeLimit(path, kNew, 4096), 0);
    EXPECT_EQ(ReadFileBytes(path), kNew);
}

// Runs a replacement in a child process that kills itself with SIGKILL once 'written' bytes
// of the new content are in its file: the signal for writing past the file-size limit hands
// over to SIGKILL in the middle of the write.
int StatusOfReplacementKilledMidWrite(const std::string& path, ByteView data, rlim_t written,
                                      PendingFile pending) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
        const rlimit small{written, written};
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            WriteFileReplacing(FromUtf8(path), data, pending);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(WriteFileReplacing, AProcessKilledMidWriteLeavesTheOldFileWholeAndNoFileBesideIt) {
    TempDir dir;
    const std::string path = dir / "photo.png";
    WriteFileBytes(path, kOld);
    const int status = StatusOfReplacementKilledMidWrite(path, Bytes(64 * 1024, 'x'), 4096,
                                                         PendingFile::UnnamedWhereSupported);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"photo.png"});
}

TEST(WriteFileReplacing, AlwaysNamedKeepsTheOldFileWholeButLeavesItsTemporaryWhenKilled) {
    TempDir dir;
    const std::string path = dir / "photo.png";
    WriteFileBytes(path, kOld);
    const int status = StatusOfReplacementKilledMidWrite(path, Bytes(64 * 1024, 'x'), 4096,
                                                         PendingFile::AlwaysNamed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(ReadFileBytes(path), kOld);
    const std::vector<std::string> entries = dir.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].starts_with(".~zandrel-") && entries[0].ends_with(".tmp")) << entries[0];
    EXPECT_EQ(std::filesystem::file_size(dir / entries[0]), 4096u);
}

#endif

}  // namespace
}  // namespace zandrel
