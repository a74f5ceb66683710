#include "BatchRun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "Errors.h"
#include "FixturePath.h"
#include "TempDir.h"
#include "Utf16.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::TempDir;

std::u16string U16(const std::string& text) {
    return FromUtf8(text);
}

// Stands in for the window: its answers can be changed by what runs between two passes.
class FakeHost : public BatchHost {
public:
    int selection = 0;
    std::u16string folder;
    std::u16string extension = u".png";
    std::vector<std::u16string> lines;
    std::u16string caption = u"进度：";
    std::vector<std::u16string> captions;
    std::vector<std::u16string> notices;
    // Called from ProcessMessages with the number of times it has been called before.
    std::function<void(int)> onMessages;

    int FormatSelectionIndex() override { return selection; }
    std::u16string FolderText() override { return folder; }
    std::u16string ExtensionText() override { return extension; }
    int LineCount() override { return int(lines.size()); }
    std::u16string Line(int index) override {
        if (index < 0 || index >= int(lines.size())) throw EListIndexError(index);
        return lines[index];
    }
    void SetProgressCaption(const std::u16string& text) override {
        caption = text;
        captions.push_back(text);
    }
    void ProcessMessages() override {
        if (onMessages) onMessages(messageRounds_);
        ++messageRounds_;
    }
    void ShowInfo(const std::u16string& text) override { notices.push_back(text); }

private:
    int messageRounds_ = 0;
};

std::u16string Fixture(const std::string& name) {
    return U16(FixturePath("convert/" + name));
}

std::u16string Progress(int done, int total, const std::u16string& source) {
    return ProgressCaption(done, total, source);
}

TEST(RunBatchConversion, TestsTheFormatFirstAndThenTheFolder) {
    FakeHost noFormat;
    noFormat.selection = -1;
    noFormat.lines = {Fixture("photo.jpg")};
    RunBatchConversion(noFormat);
    EXPECT_EQ(noFormat.notices, std::vector<std::u16string>{u"请选择要转换的图片格式"});
    EXPECT_EQ(noFormat.caption, u"进度：");

    FakeHost noFolder;
    noFolder.lines = {Fixture("photo.jpg")};
    RunBatchConversion(noFolder);
    EXPECT_EQ(noFolder.notices, std::vector<std::u16string>{u"请选择要保存到的文件夹位置"});
    EXPECT_TRUE(noFolder.captions.empty());
}

TEST(RunBatchConversion, AnEmptyListEndsAtOnceWithTheFinalCaption) {
    TempDir dir;
    FakeHost host;
    host.folder = U16(dir.Path());
    RunBatchConversion(host);
    EXPECT_TRUE(host.notices.empty());
    EXPECT_EQ(host.captions, std::vector<std::u16string>{u"进度:完成100%"});
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(RunBatchConversion, ConvertsEveryLineAndReportsEachPass) {
    TempDir dir;
    FakeHost host;
    host.folder = U16(dir.Path());  // no trailing separator: one is added
    host.extension = u"bmp";
    host.lines = {Fixture("photo.jpg"), Fixture("alpha.png"), Fixture("anim.gif")};
    RunBatchConversion(host);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"alpha.bmp", "anim.bmp", "photo.bmp"}));
    EXPECT_EQ(host.captions, (std::vector<std::u16string>{
                                 Progress(1, 3, host.lines[0]), Progress(2, 3, host.lines[1]),
                                 Progress(3, 3, host.lines[2]), u"进度:完成100%"}));
}

TEST(RunBatchConversion, ProgressShowsTheSourceShortenedAndLeavesPercentSignsAlone) {
    TempDir dir;
    const std::string odd = dir / "100%d%s.png";
    std::filesystem::copy_file(FixturePath("convert/alpha.png"), odd);
    FakeHost host;
    host.folder = U16(dir / "out");
    std::filesystem::create_directory(dir / "out");
    host.lines = {U16(odd)};
    RunBatchConversion(host);
    const std::u16string shown =
        host.captions.front().substr(std::u16string(u"进度:(完成1/1)已转换").size());
    EXPECT_LE(shown.size(), 40u);
    EXPECT_EQ(shown.substr(shown.size() - 11), u"100%d%s.png");
    EXPECT_EQ(host.captions.front(), u"进度:(完成1/1)已转换" + shown);
}

TEST(RunBatchConversion, TheFirstFailureEndsTheRunAndKeepsTheLastCompletedPass) {
    TempDir dir;
    FakeHost host;
    host.folder = U16(dir.Path());
    host.lines = {Fixture("photo.jpg"), Fixture("bitmap.bmp"), Fixture("text.txt"),
                  Fixture("anim.gif"), Fixture("scan.tiff")};
    EXPECT_THROW(RunBatchConversion(host), EInvalidGraphic);
    EXPECT_EQ(host.caption, Progress(2, 5, host.lines[1]));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bitmap.png", "photo.png"}));

    FakeHost first;
    first.folder = U16(dir.Path());
    first.lines = {Fixture("missing.png")};
    EXPECT_THROW(RunBatchConversion(first), EFOpenError);
    EXPECT_EQ(first.caption, u"进度：");
}

TEST(RunBatchConversion, ReadsTheFolderAndExtensionAgainInEveryPass) {
    TempDir dir;
    std::filesystem::create_directory(dir / "second");
    FakeHost host;
    host.folder = U16(dir.Path() + "/");
    host.lines = {Fixture("photo.jpg"), Fixture("alpha.png"), Fixture("bitmap.bmp")};
    host.onMessages = [&](int round) {
        if (round == 0) host.folder = U16(dir / "second");
        if (round == 1) host.extension = u".GIF";
    };
    RunBatchConversion(host);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"photo.png", "second"}));
    EXPECT_EQ(test::EntriesOf(dir / "second"),
              (std::vector<std::string>{"alpha.png", "bitmap.GIF"}));
}

// Makes a folder the current one for the life of the object.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

TEST(RunBatchConversion, AFolderEmptiedDuringTheRunWritesIntoTheCurrentFolder) {
    TempDir dir;
    const CurrentFolder current(dir.Path());
    FakeHost host;
    host.folder = U16(dir / "out");
    std::filesystem::create_directory(dir / "out");
    host.lines = {Fixture("photo.jpg"), Fixture("alpha.png")};
    host.onMessages = [&](int) { host.folder.clear(); };
    RunBatchConversion(host);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"alpha.png", "out"}));
    EXPECT_EQ(test::EntriesOf(dir / "out"), std::vector<std::string>{"photo.png"});
}

TEST(RunBatchConversion, AnEmptyExtensionKeepsTheSourceName) {
    TempDir dir;
    FakeHost host;
    host.folder = U16(dir.Path());
    host.lines = {Fixture("photo.jpg"), Fixture("bitmap.bmp")};
    host.onMessages = [&](int) { host.extension.clear(); };
    RunBatchConversion(host);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bitmap.bmp", "photo.png"}));
}

TEST(RunBatchConversion, AListReplacedMidRunIsReadByIndexWithTheOriginalPassCount) {
    TempDir dir;
    FakeHost longer;
    longer.folder = U16(dir.Path());
    longer.lines = {Fixture("photo.jpg"), Fixture("alpha.png")};
    longer.onMessages = [&](int round) {
        if (round == 0)
            longer.lines = {Fixture("anim.gif"), Fixture("bitmap.bmp"), Fixture("scan.tiff"),
                            Fixture("palette.gif")};
    };
    RunBatchConversion(longer);
    // Two passes as counted at the start; the second reads line 1 of the new list.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bitmap.png", "photo.png"}));
    EXPECT_EQ(longer.captions[1], Progress(2, 4, longer.lines[1]));
    EXPECT_EQ(longer.caption, u"进度:完成100%");

    TempDir other;
    FakeHost shorter;
    shorter.folder = U16(other.Path());
    shorter.lines = {Fixture("photo.jpg"), Fixture("alpha.png"), Fixture("bitmap.bmp")};
    shorter.onMessages = [&](int) { shorter.lines = {Fixture("anim.gif")}; };
    EXPECT_THROW(RunBatchConversion(shorter), EListIndexError);
    EXPECT_EQ(shorter.caption, Progress(1, 3, Fixture("photo.jpg")));
    EXPECT_EQ(other.Entries(), std::vector<std::string>{"photo.png"});
}

TEST(RunBatchConversion, ANestedRunBetweenTwoPassesRunsToItsEnd) {
    TempDir dir;
    FakeHost host;
    host.folder = U16(dir.Path());
    host.lines = {Fixture("photo.jpg"), Fixture("alpha.png")};
    bool nested = false;
    host.onMessages = [&](int) {
        if (nested) return;
        nested = true;
        host.extension = u".bmp";
        RunBatchConversion(host);
    };
    RunBatchConversion(host);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"alpha.bmp", "photo.bmp", "photo.png"}));
    EXPECT_EQ(host.captions, (std::vector<std::u16string>{
                                 Progress(1, 2, host.lines[0]), Progress(1, 2, host.lines[0]),
                                 Progress(2, 2, host.lines[1]), u"进度:完成100%",
                                 Progress(2, 2, host.lines[1]), u"进度:完成100%"}));
}

}  // namespace
}  // namespace zandrel
