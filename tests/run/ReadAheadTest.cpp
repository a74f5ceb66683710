#include "ReadAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "ConversionCost.h"
#include "Errors.h"
#include "FakeKeptMemory.h"
#include "FixturePath.h"
#include "FrameCompare.h"
#include "MemoryBudget.h"
#include "Picture.h"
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

// The pass over a read, with the notes of the conversion whose bytes it writes.
std::vector<std::string> Save(PendingRead& read) {
    DecodeNotes notes;
    SaveConverted(read, notes);
    return notes.Take();
}

std::vector<std::uint16_t> PixelsOf(const std::string& path) {
    Picture picture;
    picture.LoadFromFile(U16(path));
    return test::ExpandToRgba16(picture.DecodedFrame());
}

// A read-ahead over a copy of a fixture, which the tests change between the work ahead and
// the pass.
class ReadAheadTest : public ::testing::Test {
protected:
    TempDir dir;
    const std::string source = dir / "next.png";
    const std::u16string source16 = U16(source);
    const std::string destination8 = dir / "out.bmp";
    const std::u16string destination = U16(destination8);
    std::shared_ptr<MemoryBudget> budget = std::make_shared<MemoryBudget>(kRoomy);
    PictureReadAhead readAhead{SharedWorkers(), budget};

    void SetUp() override { std::filesystem::copy_file(FixturePath("convert/alpha.png"), source); }

    // The work for line 1 once it has been done ahead in full.
    std::shared_ptr<PendingRead> ConvertLineOneAhead() {
        readAhead.Expect({{1, source16, destination}});
        std::shared_ptr<PendingRead> read = readAhead.Claim({1, source16, destination});
        FinishRead(*read);
        return read;
    }

    void ReplaceSourceWith(const std::string& fixture) {
        const std::string replacement = dir / "replacement";
        std::filesystem::copy_file(FixturePath(fixture), replacement);
        std::filesystem::rename(replacement, source);
    }
};

// BMP is encoded at the pass, PNG ahead of it.
TEST_F(ReadAheadTest, NothingIsWrittenBeforeThePassAndAnUnchangedFileIsTakenAsConverted) {
    const std::vector<std::uint16_t> expected = PixelsOf(source);
    for (const char* name : {"out.bmp", "out.png"}) {
        SCOPED_TRACE(name);
        const std::string target = dir / name;
        readAhead.Expect({{1, source16, U16(target)}});
        const std::shared_ptr<PendingRead> read = readAhead.Claim({1, source16, U16(target)});
        FinishRead(*read);
        EXPECT_FALSE(std::filesystem::exists(target));
        Save(*read);
        EXPECT_EQ(PixelsOf(target), expected);
    }
}

TEST_F(ReadAheadTest, AChangedSourceIsConvertedAgainAtItsPass) {
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"replaced under the same name", [this] { ReplaceSourceWith("convert/bitmap.bmp"); }},
        {"overwritten in place",
         [this] {
             std::filesystem::copy_file(FixturePath("convert/bitmap.bmp"), source,
                                        std::filesystem::copy_options::overwrite_existing);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        std::filesystem::copy_file(FixturePath("convert/alpha.png"), source,
                                   std::filesystem::copy_options::overwrite_existing);
        const std::shared_ptr<PendingRead> read = ConvertLineOneAhead();
        change.apply();
        Save(*read);
        EXPECT_EQ(PixelsOf(destination8), PixelsOf(FixturePath("convert/bitmap.bmp")));
    }
}

TEST_F(ReadAheadTest, AFileDeletedSinceItsReadFailsAtItsPass) {
    const std::shared_ptr<PendingRead> read = ConvertLineOneAhead();
    std::filesystem::remove(source);
    EXPECT_THROW(Save(*read), EFOpenError);
    EXPECT_FALSE(std::filesystem::exists(destination8));
}

TEST_F(ReadAheadTest, ALineThatNowNamesAnotherFileIsNotTakenFromTheOldWork) {
    readAhead.Expect({{1, source16, destination}});
    const std::u16string other = U16(FixturePath("convert/bitmap.bmp"));
    const std::shared_ptr<PendingRead> read = readAhead.Claim({1, other, destination});
    Save(*read);
    EXPECT_EQ(PixelsOf(destination8), PixelsOf(FixturePath("convert/bitmap.bmp")));
}

// The format or the folder chosen in the window changed since the work ahead.
TEST_F(ReadAheadTest, ALineWithAnotherDestinationIsNotTakenFromTheOldWork) {
    readAhead.Expect({{1, source16, destination}});
    const std::string gif = dir / "out.gif";
    const std::shared_ptr<PendingRead> read = readAhead.Claim({1, source16, U16(gif)});
    Save(*read);
    EXPECT_FALSE(std::filesystem::exists(destination8));
    Picture written;
    written.LoadFromFile(U16(gif));
    EXPECT_EQ(written.ImageFormat(), wifGif);
}

TEST_F(ReadAheadTest, AFailureMetAheadIsRaisedAtThePassWithItsOwnText) {
    test::WriteFileBytes(source, Bytes{'n', 'o', ' ', 'p', 'i', 'c'});
    const std::shared_ptr<PendingRead> read = ConvertLineOneAhead();
    try {
        Save(*read);
        FAIL() << "no error at the pass";
    } catch (const EInvalidGraphic& error) {
        EXPECT_STREQ(error.what(), "Invalid image");
    }
    EXPECT_FALSE(std::filesystem::exists(destination8));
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

// A read-ahead thread converts files while it waits for the parts of its own, so the notes of a
// file travel with its work, whichever thread converted it and whether ahead or at its pass.
TEST_F(ReadAheadTest, ThePassGetsTheNotesOfTheConversionItWrites) {
    const std::vector<std::string> handedOver = {
        "PNG: fast reader handed the file to libspng: interlaced, or a header not taken"};
    ReplaceSourceWith("png/rgb8-interlaced.png");
    EXPECT_EQ(Save(*ConvertLineOneAhead()), handedOver) << "converted ahead";
    EXPECT_EQ(Save(*readAhead.Claim({1, source16, destination})), handedOver) << "at the pass";
    // Converted ahead, then changed: only the notes of the conversion at the pass.
    const std::shared_ptr<PendingRead> read = ConvertLineOneAhead();
    ReplaceSourceWith("convert/bitmap.bmp");
    EXPECT_EQ(Save(*read), std::vector<std::string>{});
}

// The end of a run may be the end of the process: no conversion ahead outlives the read-ahead.
TEST_F(ReadAheadTest, WorkUnderWayHasEndedWhenTheReadAheadEnds) {
    WorkerPool pool(2);
    const std::u16string large = U16(FixturePath("convert/bilevel-8000x6000.png"));
    {
        PictureReadAhead ahead(pool, budget);
        ahead.Expect({{1, large, destination}});
        // Long enough for the idle worker to take the work, short of its decoding.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The memory of a conversion ahead is counted until its work has ended.
    ASSERT_TRUE(budget->TryAcquire(kRoomy)) << "a conversion ahead still holds its memory";
    budget->Release(kRoomy);
}

// The window's run converts ahead under the same budget as the rest: the file at its pass runs
// alone and reuses what the files before left kept in the allocator; a file ahead counts beside
// what is kept, which is handed back where the file would not fit beside it; and the files
// converted ahead or at their pass leave their memory counted as kept.
TEST_F(ReadAheadTest, WhatEarlierFilesLeftKeptCountsInTheBudget) {
    const std::uint64_t cost = EstimateConversionBytes(source16, Destination(destination));
    test::FakeKeptMemory kept;
    PictureReadAhead tight(SharedWorkers(), std::make_shared<MemoryBudget>(cost * 5 / 2, kept));
    kept.kept = 2 * cost;  // as two files of the same cost converted side by side leave it
    std::shared_ptr<PendingRead> current = tight.BeginPass({0, source16, destination}, {});
    EXPECT_EQ(kept.returns, 0);
    EXPECT_EQ(kept.kept, cost);
    // The next file fits beside the current one only without what is kept; the one after it
    // does not fit beside the two, kept memory or not.
    tight.Expect({{1, source16, destination}, {2, source16, destination}});
    EXPECT_EQ(tight.Pending(), std::vector<int>{1});
    EXPECT_EQ(kept.returns, 1);
    EXPECT_EQ(kept.kept, 0u);
    Save(*current);
    current.reset();
    Save(*tight.Claim({1, source16, destination}));
    EXPECT_EQ(kept.returns, 1);
    EXPECT_EQ(kept.kept, 2 * cost);
}

}  // namespace
}  // namespace zandrel
