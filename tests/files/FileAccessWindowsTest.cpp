// File access as Windows users meet it: Windows paths and the system's texts, the read-only
// attribute, files other programs hold open, Chinese names, paths past MAX_PATH and names
// that Windows trims.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "Errors.h"
#include "FileAccess.h"
#include "FileMapping.h"
#include "FileStamp.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "Utf16.h"

namespace zandrel {
namespace {

using test::MessageOf;
using test::TempDir;

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', '!'};

std::u16string U16(const std::string& text) {
    return FromUtf8(text);
}

const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string CurrentFolder() {
    return std::filesystem::current_path().make_preferred().u16string();
}

// The names in a folder, sorted; through FindFirstFileW, which takes "\\\\?\\" paths.
std::vector<std::u16string> Entries(const std::u16string& folder) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Wide(folder + u"\\*"), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::u16string name = reinterpret_cast<const char16_t*>(found.cFileName);
        if (name != u"." && name != u"..") names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Removes a folder tree of any depth ("\\\\?\\" path), which std::filesystem cannot.
void RemoveTree(const std::u16string& folder) {
    for (const std::u16string& name : Entries(folder)) {
        const std::u16string path = folder + u"\\" + name;
        if (::GetFileAttributesW(Wide(path)) & FILE_ATTRIBUTE_DIRECTORY)
            RemoveTree(path);
        else
            ::DeleteFileW(Wide(path));
    }
    ::RemoveDirectoryW(Wide(folder));
}

TEST(FullPathOnWindows, ResolvesAgainstTheCurrentFolderWithBackslashes) {
    EXPECT_EQ(FullPath(u"C:\\a\\b\\..\\c\\.\\d.png"), u"C:\\a\\c\\d.png");
    EXPECT_EQ(FullPath(u"C:/a/b/"), u"C:\\a\\b\\");
    EXPECT_EQ(FullPath(u"pic.png"), CurrentFolder() + u"\\pic.png");
}

TEST(SystemErrorTextOnWindows, IsTheSystemsOwnTextTrimmed) {
    for (const int error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
        const std::string text = SystemErrorText(error);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find("System error"), std::string::npos) << "no system text for " << error;
        EXPECT_NE(text.back(), '.');
        EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
    }
    EXPECT_NE(SystemErrorText(ERROR_FILE_NOT_FOUND), SystemErrorText(ERROR_ACCESS_DENIED));
}

TEST(ReadWholeFileOnWindows, MissingFileOrFolderIsAnOpenErrorWithTheFullPath) {
    TempDir dir;
    EXPECT_EQ(
        MessageOf<EFOpenError>([&] { ReadWholeFile(U16(dir / "none.png")); }),
        "Cannot open file \"" + dir / "none.png" + "\". " + SystemErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(MessageOf<EFOpenError>([&] {
                  ReadWholeFile(U16(dir.Path()));
              }).rfind("Cannot open file \"" + dir.Path() + "\". ", 0),
              0u);
}

// Windows has no files without a name: both ways go through a hidden file beside the destination.
TEST(WriteFileReplacingOnWindows, ReplacesAFileAndLeavesNothingHidden) {
    for (const PendingFile pending :
         {PendingFile::UnnamedWhereSupported, PendingFile::AlwaysNamed}) {
        SCOPED_TRACE(int(pending));
        TempDir dir;
        const std::u16string path = U16(dir / "out.bin");
        WriteFileReplacing(path, kOld, pending);
        WriteFileReplacing(path, kNew, pending);
        EXPECT_EQ(ReadWholeFile(path), kNew);
        EXPECT_EQ(Entries(U16(dir.Path())), std::vector<std::u16string>{u"out.bin"});
        EXPECT_FALSE(::GetFileAttributesW(Wide(path)) & FILE_ATTRIBUTE_HIDDEN);
    }
}

TEST(WriteFileReplacingOnWindows, RefusesAReadOnlyFileAndLeavesItWhole) {
    TempDir dir;
    const std::u16string path = U16(dir / "ro.png");
    WriteFileReplacing(path, kOld);
    ASSERT_TRUE(::SetFileAttributesW(Wide(path), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(
        MessageOf<EFCreateError>([&] { WriteFileReplacing(path, kNew); }),
        "Cannot create file \"" + dir / "ro.png" + "\". " + SystemErrorText(ERROR_ACCESS_DENIED));
    ::SetFileAttributesW(Wide(path), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadWholeFile(path), kOld);
    EXPECT_EQ(Entries(U16(dir.Path())), std::vector<std::u16string>{u"ro.png"});
}

TEST(WriteFileReplacingOnWindows, ADestinationHeldOpenWithoutSharingIsACreateError) {
    TempDir dir;
    const std::u16string path = U16(dir / "held.png");
    WriteFileReplacing(path, kOld);
    const HANDLE held = ::CreateFileW(Wide(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(MessageOf<EFCreateError>([&] { WriteFileReplacing(path, kNew); }),
              "Cannot create file \"" + dir / "held.png" + "\". " +
                  SystemErrorText(ERROR_SHARING_VIOLATION));
    ::CloseHandle(held);
    EXPECT_EQ(ReadWholeFile(path), kOld);
    EXPECT_EQ(Entries(U16(dir.Path())), std::vector<std::u16string>{u"held.png"});
}

// Every file call takes a long path: reading, replacing, mapping and stamping.
TEST(WriteFileReplacingOnWindows, ChineseNamesAndPathsPastMaxPath) {
    TempDir dir;
    std::u16string folder = U16(dir.Path()) + u"\\图片";
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder), nullptr));
    while (folder.size() < 300) {
        folder += u"\\很长的文件夹名字很长的文件夹名字很长的文件夹名字";
        ASSERT_TRUE(::CreateDirectoryW(Wide(u"\\\\?\\" + folder), nullptr));
    }
    const std::u16string path = folder + u"\\照片.png";
    WriteFileReplacing(path, kOld);
    WriteFileReplacing(path, kNew);
    EXPECT_EQ(ReadWholeFile(path), kNew);
    {
        const FileMapping mapping(path);  // held open until here, so that the tree can go
        EXPECT_EQ(Bytes(mapping.Bytes().begin(), mapping.Bytes().end()), kNew);
    }
    const std::optional<FileStamp> stamp = StampOf(path);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->size, kNew.size());
    EXPECT_NE(stamp->file, 0u);
    EXPECT_EQ(Entries(u"\\\\?\\" + folder), std::vector<std::u16string>{u"照片.png"});
    EXPECT_EQ(MessageOf<EFOpenError>([&] { ReadWholeFile(folder + u"\\无.png"); }),
              "Cannot open file \"" + ToUtf8(folder) + "\\无.png\". " +
                  SystemErrorText(ERROR_FILE_NOT_FOUND));
    RemoveTree(u"\\\\?\\" + U16(dir.Path()) + u"\\图片");
}

// Windows drops a trailing dot or blank from a name; a long path must get the same name as a
// short one, not a file that other programs cannot open.
TEST(WriteFileReplacingOnWindows, ANameEndingInADotOrBlankIsTrimmedAsWindowsDoes) {
    TempDir dir;
    std::u16string longFolder = U16(dir.Path());
    while (longFolder.size() < 280) {
        longFolder += u"\\abcdefghijklmnopqrstuvwxyz0123456789";
        ASSERT_TRUE(::CreateDirectoryW(Wide(u"\\\\?\\" + longFolder), nullptr));
    }
    for (const std::u16string& folder : {U16(dir.Path()), longFolder}) {
        WriteFileReplacing(folder + u"\\dot.png.", kOld);
        WriteFileReplacing(folder + u"\\blank.png ", kNew);
        EXPECT_EQ(ReadWholeFile(folder + u"\\dot.png"), kOld);
        EXPECT_EQ(ReadWholeFile(folder + u"\\blank.png"), kNew);
    }
    const std::vector<std::u16string> shortEntries = Entries(U16(dir.Path()));
    EXPECT_NE(std::find(shortEntries.begin(), shortEntries.end(), u"dot.png"), shortEntries.end());
    EXPECT_NE(std::find(shortEntries.begin(), shortEntries.end(), u"blank.png"),
              shortEntries.end());
    EXPECT_EQ(Entries(u"\\\\?\\" + longFolder),
              (std::vector<std::u16string>{u"blank.png", u"dot.png"}));
    RemoveTree(u"\\\\?\\" + U16(dir / "abcdefghijklmnopqrstuvwxyz0123456789"));
}

TEST(WriteFileReplacingOnWindows, AReservedNameAsFolderIsACreateError) {
    EXPECT_EQ(MessageOf<EFCreateError>([&] {
                  WriteFileReplacing(u"NUL\\out.png", kNew);
              }).rfind("Cannot create file \"", 0),
              0u);
}

}  // namespace
}  // namespace zandrel
