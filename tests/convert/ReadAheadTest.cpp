#include "ReadAhead.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Errors.h"
#include "FixturePath.h"
#include "FrameCompare.h"
#include "MemoryBudget.h"
#include "TempDir.h"
#include "Utf16.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::TempDir;

constexpr std::uint64_t kRoomy = std::uint64_t(1) << 30;

std::u16string U16(const std::string& text) {
    return FromUtf8(text);
}

std::vector<std::uint16_t> PixelsOf(const std::string& path) {
    Picture picture;
    picture.LoadFromFile(U16(path));
    return test::ExpandToRgba16(picture.DecodedFrame());
}

// A read-ahead over a copy of a fixture, which the tests change between the read and the pass.
class ReadAheadTest : public ::testing::Test {
protected:
    TempDir dir;
    const std::string source = dir / "next.png";
    const std::u16string source16 = U16(source);
    const std::u16string destination = U16(dir / "out.bmp");
    std::shared_ptr<MemoryBudget> budget = std::make_shared<MemoryBudget>(kRoomy);
    PictureReadAhead readAhead{SharedWorkers(), budget};

    void SetUp() override { std::filesystem::copy_file(FixturePath("convert/alpha.png"), source); }

    // The read for line 1 once it has been read ahead in full.
    std::shared_ptr<PendingRead> ReadLineOneAhead() {
        readAhead.Expect({{1, source16, destination}});
        std::shared_ptr<PendingRead> read = readAhead.Claim(1, source16, destination);
        FinishRead(*read);
        return read;
    }
};

TEST_F(ReadAheadTest, AnUnchangedFileIsTakenAsItWasRead) {
    const std::shared_ptr<PendingRead> read = ReadLineOneAhead();
    EXPECT_EQ(test::ExpandToRgba16(CollectPicture(*read).DecodedFrame()), PixelsOf(source));
}

TEST_F(ReadAheadTest, AFileReplacedUnderTheSameNameIsReadAgain) {
    const std::shared_ptr<PendingRead> read = ReadLineOneAhead();
    const std::string replacement = dir / "replacement.png";
    std::filesystem::copy_file(FixturePath("convert/bitmap.bmp"), replacement);
    std::filesystem::rename(replacement, source);
    EXPECT_EQ(test::ExpandToRgba16(CollectPicture(*read).DecodedFrame()),
              PixelsOf(FixturePath("convert/bitmap.bmp")));
}

TEST_F(ReadAheadTest, AFileOverwrittenInPlaceIsReadAgain) {
    const std::shared_ptr<PendingRead> read = ReadLineOneAhead();
    std::filesystem::copy_file(FixturePath("convert/bitmap.bmp"), source,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(test::ExpandToRgba16(CollectPicture(*read).DecodedFrame()),
              PixelsOf(FixturePath("convert/bitmap.bmp")));
}

TEST_F(ReadAheadTest, AFileDeletedSinceItsReadFailsAtItsPass) {
    const std::shared_ptr<PendingRead> read = ReadLineOneAhead();
    std::filesystem::remove(source);
    EXPECT_THROW(CollectPicture(*read), EFOpenError);
}

TEST_F(ReadAheadTest, ALineThatNowNamesAnotherFileIsNotTakenFromTheOldRead) {
    readAhead.Expect({{1, source16, destination}});
    const std::u16string other = U16(FixturePath("convert/bitmap.bmp"));
    const std::shared_ptr<PendingRead> read = readAhead.Claim(1, other, destination);
    EXPECT_EQ(test::ExpandToRgba16(CollectPicture(*read).DecodedFrame()),
              PixelsOf(FixturePath("convert/bitmap.bmp")));
}

TEST_F(ReadAheadTest, AFailureMetAheadIsRaisedAtThePassWithItsOwnText) {
    test::WriteFileBytes(source, Bytes{'n', 'o', ' ', 'p', 'i', 'c'});
    const std::shared_ptr<PendingRead> read = ReadLineOneAhead();
    try {
        CollectPicture(*read);
        FAIL() << "no error at the pass";
    } catch (const EInvalidGraphic& error) {
        EXPECT_STREQ(error.what(), "Invalid image");
    }
}

TEST_F(ReadAheadTest, ReadsAheadOnlyWhatFitsInTheBudgetInListOrder) {
    // A small file whose header declares 8000 x 6000 pixels: far more than the budget.
    const std::u16string large = U16(FixturePath("convert/bilevel-8000x6000.png"));
    const std::uint64_t budgetBytes = 64 << 20;
    PictureReadAhead tight(SharedWorkers(), std::make_shared<MemoryBudget>(budgetBytes));
    tight.Expect({{1, source16, destination}, {2, large, destination}, {3, source16, destination}});
    // Nothing behind the large file starts before it; it is read at its own pass.
    EXPECT_EQ(tight.Pending(), std::vector<int>{1});
    tight.Expect({{2, large, destination}, {3, source16, destination}});
    EXPECT_EQ(tight.Pending(), std::vector<int>{});
}

TEST_F(ReadAheadTest, ReadsAheadNoMoreFilesThanThePoolHasThreads) {
    std::vector<UpcomingFile> upcoming;
    for (int index = 1; index <= readAhead.Depth() + 2; ++index)
        upcoming.push_back({index, source16, destination});
    readAhead.Expect(upcoming);
    EXPECT_EQ(int(readAhead.Pending().size()), readAhead.Depth());
    EXPECT_EQ(readAhead.Depth(), int(SharedWorkers().Threads()));
}

// The file a pass converts counts against the budget while its picture lives, so nothing is
// read ahead beside a file that fills the budget alone.
TEST_F(ReadAheadTest, TheFileUnderWayCountsAgainstTheBudget) {
    const std::u16string large = U16(FixturePath("convert/bilevel-8000x6000.png"));
    PictureReadAhead tight(SharedWorkers(), std::make_shared<MemoryBudget>(64 << 20));
    std::shared_ptr<PendingRead> current =
        tight.BeginPass({0, large, destination}, {{1, source16, destination}});
    EXPECT_EQ(tight.Pending(), std::vector<int>{});
    current.reset();
    tight.Expect({{1, source16, destination}});
    EXPECT_EQ(tight.Pending(), std::vector<int>{1});
}

}  // namespace
}  // namespace zandrel
