#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ConvertImageFile.h"
#include "DecodeNotes.h"
#include "FixturePath.h"
#include "TempDir.h"
#include "Utf16.h"
#include "WorkerPool.h"

namespace zandrel {
namespace {

using namespace std::chrono_literals;

const std::string kHandedOver =
    "PNG: fast reader handed the file to libspng: interlaced, or a header not taken";

// Waits up to five seconds for the condition; whether it came.
template <typename Condition>
bool Await(const Condition& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return condition();
}

// A thread waiting for work of its file (here, a job the pool's worker runs) takes up queued
// work meanwhile, such as a file converted ahead. That file's notes are its own, and the notes
// the waiting file made before and after stay the waiting file's.
TEST(ConversionNotes, AFileConvertedByAThreadWhileItWaitsKeepsItsNotesApart) {
    WorkerPool pool(2);
    test::TempDir dir;
    const std::u16string interlaced = FromUtf8(test::FixturePath("png/rgb8-interlaced.png"));
    const Destination destination(FromUtf8(dir / "ahead.bmp"));

    DecodeNotes waiting, ahead;
    WorkerPool::Job aheadJob;
    std::atomic<bool> running{false};
    bool aheadEnded = false;
    {
        const DecodeNotesScope scope(&waiting);
        NoteDecode("before the wait");
        // The worker queues the file and holds on until it has been converted, by the only
        // other thread: the one waiting for the worker.
        const WorkerPool::Job worker = pool.Start([&] {
            running = true;
            aheadJob = pool.Start([&] {
                ConvertedFile converted(interlaced, destination, ahead);
                std::move(converted).TakeBytes();
            });
            aheadEnded = Await([&] { return pool.Ended(aheadJob); });
        });
        ASSERT_TRUE(Await([&] { return running.load(); })) << "the worker took no job";
        pool.Join(worker);
        NoteDecode("after the wait");
    }
    ASSERT_TRUE(aheadEnded) << "the file was not converted during the wait";
    EXPECT_EQ(waiting.Take(), (std::vector<std::string>{"before the wait", "after the wait"}));
    EXPECT_EQ(ahead.Take(), std::vector<std::string>{kHandedOver});
}

// A file's parts run on several threads at once; their notes are the file's.
TEST(ConversionNotes, NotesMadeByPartsOnOtherThreadsGoToTheirFile) {
    WorkerPool pool(2);
    DecodeNotes file;
    std::atomic<int> started{0};
    {
        const DecodeNotesScope scope(&file);
        pool.RunItems(2, [&](unsigned) {
            // Each part waits for the other, so that each runs on a thread of its own.
            ++started;
            Await([&] { return started == 2; });
            NoteDecode("part");
        });
    }
    EXPECT_EQ(started, 2);
    EXPECT_EQ(file.Take(), (std::vector<std::string>{"part", "part"}));
    NoteDecode("outside every file");
    EXPECT_EQ(file.Take(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zandrel
