/*
 * Checks the two message boxes by answering them as a user would and comparing what was on screen.
 * Each test first sets up a responder, then makes the call that opens the box; the responder
 * copies the box's properties into a record and presses a button or Escape. The checks on the
 * record come after the call has returned.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include "Notices.h"
#include "QtPrinting.h"
#include "WhenModal.h"

namespace {

using zandrel::test::WhenModal;

// What a test saw of a message box before answering it.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool topmost = false;
    // Starts true while both tests expect false, so a record that was never filled in cannot pass.
    bool hasParent = true;
};

// Records the box and answers it with the given button, or with Escape for NoButton.
WhenModal AnswerBox(SeenBox& seen, QMessageBox::StandardButton answer) {
    return WhenModal([&seen, answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed ASSERT returns from the lambda, so the null box is not dereferenced below.
        ASSERT_NE(box, nullptr) << "the modal window is not a message box";
        // Copied before the answer, because the answer closes the box.
        seen = {box->windowTitle(),
                box->text(),
                box->icon(),
                box->standardButtons(),
                box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                box->parentWidget() != nullptr};
        if (answer == QMessageBox::NoButton) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
        }
    });
}

TEST(ShowInfoTest, InformationBoxWithOneOkButton) {
    SeenBox seen;
    WhenModal answer = AnswerBox(seen, QMessageBox::Ok);
    ShowInfo(QStringLiteral("请选择要转换的图片格式"));
    // Stops here if no box was answered, since the record would then hold only its defaults.
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(seen.caption, QStringLiteral("提示"));
    EXPECT_EQ(seen.text, QStringLiteral("请选择要转换的图片格式"));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(seen.topmost);
    EXPECT_FALSE(seen.hasParent);
}

struct AskCase {
    const char* name;
    QMessageBox::StandardButton answer;  // NoButton: the box is dismissed with Escape
    bool expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const AskCase& ask, std::ostream* out) { *out << ask.name; }

class AskYesNoTest : public ::testing::TestWithParam<AskCase> {};

TEST_P(AskYesNoTest, TopmostQuestionTrueOnlyForYes) {
    SeenBox seen;
    WhenModal answer = AnswerBox(seen, GetParam().answer);
    const bool result = AskYesNo(QStringLiteral("您希望去官方查看最新软件吗？"));
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(result, GetParam().expected);
    EXPECT_EQ(seen.caption, QStringLiteral("提示"));
    EXPECT_EQ(seen.text, QStringLiteral("您希望去官方查看最新软件吗？"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(seen.topmost);
    EXPECT_FALSE(seen.hasParent);
}

// Escape has to count as No: the Dismissed case expects false just as the No case does. The names
// become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Answers, AskYesNoTest,
                         ::testing::Values(AskCase{"Yes", QMessageBox::Yes, true},
                                           AskCase{"No", QMessageBox::No, false},
                                           AskCase{"Dismissed", QMessageBox::NoButton, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
