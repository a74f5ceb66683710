/*
 * Checks how a target is handed to the system to be opened, and which working folder is derived
 * from it. Nothing is really launched: a catcher takes the URLs by scheme, and on Windows a
 * replaced shell call records its arguments. The folder rule is tested as a plain text function on
 * every platform.
 */
#include <gtest/gtest.h>

#include "OpenWithShell.h"
#include "QtPrinting.h"
#include "UrlCatcher.h"

namespace {

using zandrel::test::UrlCatcher;

TEST(OpenWithShellTest, WebAddressGoesToTheDesktopUnchanged) {
    UrlCatcher catcher({"https"});
    EXPECT_TRUE(OpenWithShell("https://zandrel.example/news?id=3", "", kShowNormal));
    // ASSERT rather than EXPECT, since the next line indexes the first entry.
    ASSERT_EQ(catcher.Opened().size(), 1);
    EXPECT_EQ(catcher.Opened()[0], QUrl("https://zandrel.example/news?id=3"));
}

#ifdef _WIN32
// On Windows the shell gets the target as it is, with the folder it names as working folder,
// and its answer is passed on.
TEST(OpenWithShellTest, OnWindowsTheShellGetsTargetParametersFolderAndShowMode) {
    QStringList launched;
    bool accepts = true;
    // The lambda holds references to the two locals above, so it must be unset before the test
    // returns.
    SetShellExecuteCall(
        [&](const QString& target, const QString& parameters, const QString& folder, int showMode) {
            launched << target << parameters << folder << QString::number(showMode);
            return accepts;
        });
    EXPECT_TRUE(OpenWithShell("C:\\某个 文件夹\\图片.png", "/view", kShowNormal));
    // Compared before the second call, which appends four more strings to the same list. The
    // folder keeps its closing backslash.
    EXPECT_EQ(launched, (QStringList{"C:\\某个 文件夹\\图片.png", "/view", "C:\\某个 文件夹\\",
                                     QString::number(kShowNormal)}));
    accepts = false;
    EXPECT_FALSE(OpenWithShell("https://zandrel.example/", "", kShowNormal));
    SetShellExecuteCall(nullptr);
}
#else
TEST(OpenWithShellTest, FilePathOpensAsLocalFile) {
    UrlCatcher catcher({"file"});
    EXPECT_TRUE(OpenWithShell("/tmp/some folder/图片.png", "", kShowNormal));
    ASSERT_EQ(catcher.Opened().size(), 1);
    EXPECT_TRUE(catcher.Opened()[0].isLocalFile());
    EXPECT_EQ(catcher.Opened()[0].toLocalFile(), QStringLiteral("/tmp/some folder/图片.png"));
}
#endif

struct FolderCase {
    const char* target;
    const char* folder;
};

// The quotes make an empty target or folder visible in the output.
void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << '"' << c.target << "\" -> \"" << c.folder << '"';
}

class ShellWorkingFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ShellWorkingFolderTest, UpToTheLastBackslashOrColon) {
    EXPECT_EQ(ShellWorkingFolder(QString::fromUtf8(GetParam().target)),
              QString::fromUtf8(GetParam().folder));
}

// A forward slash does not count as a separator: the web address is cut after its colon, giving
// "https:", and "/usr/share/doc" gives an empty folder. Where both separators occur the later one
// wins, so "D:\a:b\c" gives "D:\a:b\".
INSTANTIATE_TEST_SUITE_P(
    Targets, ShellWorkingFolderTest,
    ::testing::Values(FolderCase{"readme.txt", ""}, FolderCase{"", ""},
                      FolderCase{"https://zandrel.example/", "https:"},
                      FolderCase{"C:\\Program Files\\Zandrel\\help.chm",
                                 "C:\\Program Files\\Zandrel\\"},
                      FolderCase{"C:setup.exe", "C:"},
                      FolderCase{"\\\\server\\share\\a.png", "\\\\server\\share\\"},
                      FolderCase{"D:\\a:b\\c", "D:\\a:b\\"}, FolderCase{"/usr/share/doc", ""}));

}  // namespace
