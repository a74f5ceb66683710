#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "AppTestSupport.h"
#include "TempDir.h"
#include "WhenModal.h"

// The format box's selected item follows what is typed into it, as its completion does; the
// convert command's format test reads that selection. Keys go to the window as the platform
// delivers them, to whichever control has the focus.
namespace {

using zandrel::test::ActiveQuietWindow;
using zandrel::test::DropFiles;
using zandrel::test::Fixture;
using zandrel::test::RecordAndAnswer;
using zandrel::test::SeenBox;
using zandrel::test::TempDir;
using zandrel::test::WhenModal;

// Selects the whole text of the focused control, then types `text`; "\b" is Backspace.
void TypeOver(QWindow* window, const QString& text) {
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
        if (c == '\b') {
            QTest::keyClick(window, Qt::Key_Backspace);
        } else {
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

struct Typing {
    const char* name;
    int selectedBefore;
    QString typed;
    QString textAfter;
    int selectedAfter;
};

void PrintTo(const Typing& typing, std::ostream* out) {
    *out << typing.name;
}

class FormatSelectionTest : public ::testing::TestWithParam<Typing> {};

TEST_P(FormatSelectionTest, SelectionFollowsTheTypedText) {
    const Typing& typing = GetParam();
    auto window = ActiveQuietWindow();
    window->cbb1->setCurrentIndex(typing.selectedBefore);
    window->cbb1->setFocus();

    TypeOver(window->windowHandle(), typing.typed);

    EXPECT_EQ(window->cbb1->currentText(), typing.textAfter);
    EXPECT_EQ(window->cbb1->currentIndex(), typing.selectedAfter);
}

// Typing key by key completes on the way: "." alone completes to ".jpg".
INSTANTIATE_TEST_SUITE_P(
    Typings, FormatSelectionTest,
    ::testing::Values(Typing{"Emptied", 1, "\b", "", -1},
                      Typing{"CompletesToAnItem", 0, ".b", ".bmp", 2},
                      Typing{"TypedWholeAfterEmptying", 2, "\b.png", ".png", 1},
                      Typing{"TypingGoesOnAfterCompletion", 0, ".pn", ".png", 1},
                      Typing{"KeepsTheTypedCaseWhileTypingGoesOn", 0, ".Pn", ".Png", 1},
                      Typing{"CompletesToNoneKeepsTheSelection", 1, "gif", "gif", 1},
                      Typing{"EmptiedThenCompletingToNoneSelectsNone", 1, "\bgif", "gif", -1},
                      Typing{"AnExtensionCompletesToTheFirstItemOnTheWay", 2, ".gif", ".gif", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The fault a user met: clearing the format, typing a folder and converting copied every file.
TEST(FormatSelection, AnEmptiedFormatShowsTheNoticeAndWritesNothing) {
    auto window = ActiveQuietWindow();
    TempDir output;
    DropFiles(window->dp1, {Fixture("convert/photo.jpg")});
    window->cbb1->setFocus();
    TypeOver(window->windowHandle(), "\b");
    window->edt1->setFocus();
    TypeOver(window->windowHandle(), QString::fromStdString(output.Path()));
    SeenBox seen;
    WhenModal answer([&](QWidget* modal) { seen = RecordAndAnswer(modal, QMessageBox::Ok); });

    QTest::mouseClick(window->btn11, Qt::LeftButton);

    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(seen.text, QStringLiteral("请选择要转换的图片格式"));
    EXPECT_TRUE(output.Entries().empty());
}

}  // namespace
