/*
 * Checks the main form against its designed layout: settings, positions, texts, fonts, link
 * colours, background and tab order, and how it reacts to resizing, typing and switching the skin.
 * The fixture builds a hidden window for each test, so a test that resizes it or takes the skin
 * off leaves nothing behind for the next. Tests that depend on polished fonts, painting, focus or
 * resizing call show() first. The geometry table also fixes where the background can be sampled,
 * so moving a control may affect more than one test.
 */
#include <gtest/gtest.h>

#include <QCompleter>
#include <QFontInfo>
#include <QImage>
#include <QTest>

#include "AppTestSupport.h"

namespace {

using zandrel::test::QuietWindow;

// One row of the designed layout. The name is the Qt object name that findChild looks up, and the
// geometry is in the coordinates of the panel dp1, since pos() is relative to the parent. The
// class name must match the widget's meta-object exactly, so a subclass with a meta-object of its
// own would not pass.
struct ControlCase {
    const char* name;
    const char* className;
    QRect geometry;
    const char* text;  // nullptr: the control shows no text of its own
};

// Labels fit themselves to their text; in the window's 16-pixel Chinese faces every CJK
// character is 16 pixels wide, so they come out at the designed widths.
const ControlCase kControls[] = {
    {"lbl1", "QLabel", {148, 62, 224, 16}, "点击添加图片或拖图片到窗口上"},
    {"lbl2", "QLabel", {16, 274, 64, 16}, "转成格式"},
    {"lbl3", "QLabel", {208, 274, 48, 16}, "保存到"},
    {"lbl4", "QLabel", {8, 348, 48, 16}, "进度："},
    {"lbl5", "QLabel", {278, 34, 208, 16}, "到官方网站下载更多免费软件"},
    {"lbl6", "QLabel", {20, 34, 128, 16}, "联系作者定制软件"},
    {"lst1", "QListWidget", {6, 84, 494, 129}, nullptr},
    {"btn1", "QPushButton", {188, 219, 121, 45}, "添加图片"},
    {"btn11", "QPushButton", {188, 300, 121, 45}, "转换图片"},
    {"cbb1", "QComboBox", {96, 270, 101, 24}, nullptr},
    {"edt1", "QLineEdit", {262, 270, 191, 24}, nullptr},
    {"btn12", "QPushButton", {459, 268, 41, 29}, "..."},
};

// Tries a label first, then any kind of button. For another widget it returns a null string, which
// QString compares equal to an empty one, so a table row that gives text to a list or an edit box
// would fail.
QString TextOf(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    return {};
}

class WindowLayoutTest : public ::testing::Test {
protected:
    std::unique_ptr<TForm_main> window = QuietWindow();
};

TEST_F(WindowLayoutTest, WindowSettings) {
    EXPECT_EQ(window->objectName(), QStringLiteral("Form_main"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zandrel图片批量转换工具"));
    EXPECT_EQ(window->size(), QSize(514, 372));
    EXPECT_FALSE(window->isVisible()) << "the window shows only when the program shows it";
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The panel starts at the window's corner and fills it, so panel coordinates and window
    // coordinates are the same here.
    EXPECT_EQ(window->dp1->parentWidget(), window.get());
    EXPECT_EQ(window->dp1->geometry(), QRect(0, 0, 514, 372));
    EXPECT_TRUE(window->dp1->AcceptFile());
    EXPECT_TRUE(window->dp1->acceptDrops());
}

TEST_F(WindowLayoutTest, EveryControlFromTheStoredLayout) {
    for (const ControlCase& control : kControls) {
        SCOPED_TRACE(control.name);
        auto* widget = window->findChild<QWidget*>(control.name);
        // ASSERT leaves the whole test when a control is missing, because the lines below
        // dereference the pointer; the trace above names the row that stopped it.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), window->dp1);
        EXPECT_STREQ(widget->metaObject()->className(), control.className);
        EXPECT_EQ(widget->pos(), control.geometry.topLeft());
        // A label's width follows from its characters, as four of them make the 64 pixels of lbl2,
        // and must match exactly. Its height follows the font's line height, which may exceed 16,
        // so that is only a lower bound. Other controls have fixed sizes.
        if (qobject_cast<QLabel*>(widget) != nullptr) {
            EXPECT_EQ(widget->width(), control.geometry.width());
            EXPECT_GE(widget->height(), control.geometry.height());
        } else {
            EXPECT_EQ(widget->size(), control.geometry.size());
        }
        if (control.text != nullptr) {
            EXPECT_EQ(TextOf(widget), QString::fromUtf8(control.text));
        }
    }
    EXPECT_EQ(window->lst1->count(), 0);
    EXPECT_EQ(window->lst1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(window->lst1->isSortingEnabled());
    EXPECT_TRUE(window->edt1->text().isEmpty());
}

TEST_F(WindowLayoutTest, GradientCaption) {
    TMColorLabel* caption = window->lbl7;
    EXPECT_EQ(caption->pos(), QPoint(20, 0));
    EXPECT_EQ(caption->text(),
              QStringLiteral("Zandrel软件工作室追求软件易用、好用。智者用软件替自己工作！"));
    EXPECT_EQ(caption->Color1(), clBlack);
    EXPECT_EQ(caption->Color2(), clLime);
    EXPECT_EQ(caption->ColorStyle(), TMColorLabel::Vertical);
    // The text colour in the palette is checked apart from the two gradient colours; setting one
    // must not overwrite the other.
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // With x at 20 and a window 514 wide, the caption may be at most 494 pixels wide.
    EXPECT_LE(caption->x() + caption->width(), 514) << "the slogan is cut off";
}

struct FontCase {
    const char* control;
    const char* family;  // the font the window names
    const char* face;    // the Debian font it is shown in
    bool underline;
};

TEST_F(WindowLayoutTest, FontsShowInChineseFaces) {
    window->show();  // a skinned window hands its font to its controls when they are polished
    const FontCase cases[] = {
        {"Form_main", "宋体", "AR PL UMing CN", false},
        {"lbl1", "宋体", "AR PL UMing CN", false},
        {"btn11", "宋体", "AR PL UMing CN", false},
        {"lbl5", "宋体", "AR PL UMing CN", true},
        {"lbl6", "宋体", "AR PL UMing CN", true},
        {"lbl7", "微软雅黑", "WenQuanYi Micro Hei", false},
    };
    for (const FontCase& font : cases) {
        SCOPED_TRACE(font.control);
        // findChild searches only the descendants, so the row for the form itself has to be
        // matched by its own object name.
        QWidget* widget = window->objectName() == font.control
                              ? window.get()
                              : window->findChild<QWidget*>(font.control);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->font().family(), QString::fromUtf8(font.family));
        // QFont gives back the family that was asked for, whereas QFontInfo reports the one
        // actually matched. Comparing both shows that the requested name is kept while a
        // substitute draws the text.
        const QFontInfo shown(widget->font());
        EXPECT_EQ(shown.family(), QString::fromUtf8(font.face))
            << "install the Chinese fonts (scripts/install-deps)";
        EXPECT_EQ(shown.pixelSize(), 16);
        EXPECT_EQ(shown.underline(), font.underline);
        EXPECT_FALSE(shown.bold());
        EXPECT_FALSE(shown.italic());
    }
}

// The links are teal with a hand cursor, and the skin keeps that colour: their underline is
// painted in exactly that teal.
TEST_F(WindowLayoutTest, LinkLabelsAreTealWithHandCursor) {
    // Both checks come first because without an active skin the colour checks below would say
    // nothing about whether the skin keeps the teal.
    ASSERT_TRUE(window->SkinData1->Active());
    ASSERT_FALSE(window->styleSheet().isEmpty()) << "the skin is not applied";
    window->show();
    for (QLabel* link : {window->lbl5, window->lbl6}) {
        SCOPED_TRACE(link->objectName().toStdString());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 128, 128));
        const QImage painted = link->grab().toImage();
        int teal = 0;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                // Only exact matches count, so blended pixels at the edges of glyphs are left out
                // while a solid underline is counted. Half the width is enough: 104 pixels for a
                // label 208 wide.
                if (painted.pixelColor(x, y) == QColor(0, 128, 128)) ++teal;
            }
        }
        EXPECT_GE(teal, link->width() / 2) << "no teal underline painted";
    }
}

// With the skin on or off, the controls keep the window's font.
TEST_F(WindowLayoutTest, SkinComesOffAndBack) {
    window->show();
    const QString skin = window->styleSheet();
    window->SkinData1->setActive(false);
    EXPECT_TRUE(window->styleSheet().isEmpty());
    EXPECT_EQ(QFontInfo(window->btn11->font()).family(), QStringLiteral("AR PL UMing CN"));
    window->SkinData1->setActive(true);
    EXPECT_EQ(window->styleSheet(), skin);
    EXPECT_EQ(QFontInfo(window->btn11->font()).family(), QStringLiteral("AR PL UMing CN"));
}

// Where no control lies, the window shows the button-face colour.
TEST_F(WindowLayoutTest, ButtonFaceBackground) {
    window->show();
    const QImage painted = window->grab().toImage();
    // The points lie left of btn1 below the list, right of btn11 below the edit box, and above the
    // list left of lbl1. If a control moves over one of them, the point must move too.
    for (const QPoint point : {QPoint(100, 240), QPoint(400, 330), QPoint(12, 70)}) {
        EXPECT_EQ(painted.pixelColor(point), window->palette().color(QPalette::Button));
    }
}

TEST_F(WindowLayoutTest, TabOrderInsideThePanel) {
    QList<QWidget*> order;
    QWidget* start = window->lst1;
    QWidget* widget = start;
    // The focus chain is a ring, so the walk ends when it returns to lst1; testing at the bottom
    // lets lst1 itself be recorded. The chain also holds labels and inner widgets such as the
    // combo box's line edit, which the focus policy and parent checks filter out.
    do {
        if (widget->focusPolicy() & Qt::TabFocus && widget->parentWidget() == window->dp1) {
            order << widget;
        }
        widget = widget->nextInFocusChain();
    } while (widget != start);
    const QList<QWidget*> tabOrder = {window->lst1, window->btn1, window->btn11,
                                      window->cbb1, window->edt1, window->btn12};
    EXPECT_EQ(order, tabOrder);
}

TEST_F(WindowLayoutTest, FormatComboBox) {
    QComboBox* combo = window->cbb1;
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral(".jpg"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral(".png"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral(".bmp"));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->currentText(), QStringLiteral(".jpg"));
    ASSERT_TRUE(combo->isEditable());
    ASSERT_NE(combo->completer(), nullptr);

    // Typing completes from the items and adds none of its own.
    window->show();
    // A widget gets keyboard focus only in the active window, so the window is activated before
    // setFocus().
    QApplication::setActiveWindow(window.get());
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), ".b");
    EXPECT_EQ(combo->currentText(), QStringLiteral(".bmp"));
    // Selecting everything makes the next keys replace the completed text instead of adding to it.
    // No item starts with ".webp", and Return is the key on which an editable combo box would
    // normally insert new text, so the count of 3 shows that insertion is off.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), ".webp");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo->currentText(), QStringLiteral(".webp"));
    EXPECT_EQ(combo->count(), 3);
}

TEST_F(WindowLayoutTest, OnlyThePanelFollowsTheWindowSize) {
    window->show();
    // One size is larger and one smaller than the designed 514 by 372. At 300 by 200, btn12 lies
    // outside the window and must still keep its place.
    for (const QSize size : {QSize(700, 500), QSize(300, 200)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->dp1->geometry(), QRect(QPoint(0, 0), size));
        EXPECT_EQ(window->lst1->geometry(), QRect(6, 84, 494, 129));
        EXPECT_EQ(window->btn12->geometry(), QRect(459, 268, 41, 29));
    }
}

}  // namespace
