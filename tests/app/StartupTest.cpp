/*
 * Covers what happens before the main window is first seen. The constructor takes a function that
 * supplies the drawn number and may ask its question right there, so the box answer and the URL
 * catcher are set up before the window is built. ShowCentred then makes it visible as a separate
 * step. Further tests cover an exception thrown by the draw, the spread of the drawn numbers and
 * the clock seed.
 */
#include <gtest/gtest.h>

#include <QScreen>
#include <array>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "AppTestSupport.h"
#include "SiteAddress.h"
#include "StartupDraw.h"
#include "UrlCatcher.h"
#include "WhenModal.h"

namespace {

using zandrel::test::RecordAndAnswer;
using zandrel::test::SeenBox;
using zandrel::test::UrlCatcher;
using zandrel::test::WhenModal;

struct StartupCase {
    const char* name;
    int draw;
    // Does double duty: it is the button to press and, as NoButton, the sign that no box may
    // appear.
    QMessageBox::StandardButton answer;  // NoButton: no question is expected
    bool opensSite;
};

void PrintTo(const StartupCase& start, std::ostream* out) {
    *out << start.name;
}

class StartupTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupTest, QuestionAtTwoThenTheWindowShowsCentred) {
    const StartupCase& start = GetParam();
    UrlCatcher shell({"https", "http"});
    SeenBox seen;
    bool windowHiddenDuringQuestion = false;
    WhenModal answer([&](QWidget* modal) {
        // Assumed true, then cleared if a visible main window turns up. The search runs before the
        // box is answered, while the question is still open.
        windowHiddenDuringQuestion = true;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == "Form_main" && top->isVisible()) {
                windowHiddenDuringQuestion = false;
            }
        }
        seen = RecordAndAnswer(modal, start.answer);
    });
    int draws = 0;
    TForm_main window([&] {
        ++draws;
        return start.draw;
    });
    EXPECT_EQ(draws, 1);
    // Checks both directions: a missing question for 2 fails, and so does an unwanted one for 0, 3
    // or 4.
    ASSERT_EQ(answer.Answered(), start.answer != QMessageBox::NoButton);
    if (answer.Answered()) {
        EXPECT_TRUE(windowHiddenDuringQuestion);
        EXPECT_EQ(seen.caption, QStringLiteral("提示"));
        EXPECT_EQ(seen.text, QStringLiteral("您希望去官方查看最新软件吗？"));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
    }
    const QList<QUrl> expected = start.opensSite ? QList<QUrl>{QUrl(SiteAddress)} : QList<QUrl>{};
    EXPECT_EQ(shell.Opened(), expected);

    ShowCentred(window);
    EXPECT_TRUE(window.isVisible());
    const QRect desktop = window.screen()->availableGeometry();
    // Horizontal and vertical distance are added, so being off by 2 pixels each way still passes.
    EXPECT_LE((window.geometry().center() - desktop.center()).manhattanLength(), 4);
}

INSTANTIATE_TEST_SUITE_P(Draws, StartupTest,
                         ::testing::Values(StartupCase{"TwoAnsweredYes", 2, QMessageBox::Yes, true},
                                           StartupCase{"TwoAnsweredNo", 2, QMessageBox::No, false},
                                           StartupCase{"Zero", 0, QMessageBox::NoButton, false},
                                           StartupCase{"Three", 3, QMessageBox::NoButton, false},
                                           StartupCase{"Four", 4, QMessageBox::NoButton, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartupErrorTest, ErrorInFormCreateIsShownAndTheWindowStays) {
    SeenBox seen;
    WhenModal answer([&](QWidget* modal) { seen = RecordAndAnswer(modal, QMessageBox::Ok); });
    // The exception must not leave the constructor: it becomes an error box, with a full stop
    // added to its text, and the window remains usable.
    TForm_main window([]() -> int { throw std::runtime_error("No clock"); });
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(seen.caption, QStringLiteral("app_tests"));
    EXPECT_EQ(seen.text, QStringLiteral("No clock."));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    ShowCentred(window);
    EXPECT_TRUE(window.isVisible());
}

// Over many seeds every number from 0 to 4 comes about one time in five.
TEST(StartupDrawTest, UniformFromZeroToFour) {
    constexpr int kDraws = 20000;
    std::array<int, 5> counts{};
    for (std::uint64_t seed = 0; seed < kDraws; ++seed) {
        // The seeds lie 7919 apart and start from the clock, so they differ from one run of the
        // test to the next.
        const int number = DrawStartupNumber(ClockSeed() + seed * 7919);
        ASSERT_GE(number, 0);
        ASSERT_LE(number, 4);
        ++counts[number];
    }
    // With 20000 draws the expected count is 4000 per number, so 3601 to 4399 passes. The standard
    // deviation is about 57, which makes a chance failure very unlikely.
    for (int count : counts) {
        EXPECT_GT(count, kDraws / 5 - 400);
        EXPECT_LT(count, kDraws / 5 + 400);
    }
}

// Two starts are never closer than a few milliseconds; two calls back to back may read the
// same tick of a clock that counts in 100 ns (Windows').
TEST(StartupDrawTest, SeededFromTheClock) {
    const std::uint64_t first = ClockSeed();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(first, ClockSeed());
    // The same seed must give the same number, so the draw may not depend on state kept between
    // calls.
    EXPECT_EQ(DrawStartupNumber(12345), DrawStartupNumber(12345));
}

}  // namespace
