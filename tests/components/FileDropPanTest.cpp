/*
 * Sends synthetic drag and drop events to a TAIFileDropPan and checks which paths it reports.
 * Events go either straight to the panel or to the window's native handle, where Qt picks the
 * widget under the cursor. The fixture records the handler call and the DragFile signal
 * separately, so a test can remove one and still watch the other. A drop needs an accepted drag
 * enter before it, so the tests send both in that order. The last tests build their own panel,
 * since they check what happens without a parent.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>
#include <stdexcept>

#include "FileDropPan.h"

namespace {

// Gives the tests a look at the panel's protected list.
class DropPan : public TAIFileDropPan {
public:
    using TAIFileDropPan::FileList;
    using TAIFileDropPan::TAIFileDropPan;
};

// Files dragged from a file manager: their URLs, and the paths as plain text too.
std::unique_ptr<QMimeData> FileDrag(const QStringList& paths) {
    // The text copy is bait for child controls: a line edit that took the drop itself would insert
    // these paths, so the tests on child controls check that its text stays empty.
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    data->setText(paths.join('\n'));
    return data;
}

// Delivers a drag entering the widget; yields whether the widget takes it.
bool SendDragEnter(QObject* target, const QMimeData& data, QPoint pos = {5, 5}) {
    // The event holds a bare pointer to the mime data, not a copy, so the caller's data must
    // outlive the synchronous sendEvent() call.
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    return enter.isAccepted();
}

bool SendDrop(QObject* target, const QMimeData& data, QPoint pos = {5, 5}) {
    QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// A whole drop onto the widget: Qt delivers a drop only within a drag that has entered.
void DropOn(QWidget* target, const QMimeData& data) {
    SendDragEnter(target, data);
    SendDrop(target, data);
}

// The paths as the panel hands them on: in the system's own form, with "\\" on Windows.
QStringList Native(QStringList paths) {
    for (QString& path : paths) path = QDir::toNativeSeparators(path);
    return paths;
}

// What one listener saw: calls adds up over the test, while sender and files keep just the latest
// report.
struct DropRecord {
    int calls = 0;
    QObject* sender = nullptr;
    QStringList files;
};

class FileDropPanTest : public ::testing::Test {
protected:
    QWidget window;
    DropPan* panel = new DropPan(&window);
    DropRecord handled;
    DropRecord signalled;

    void SetUp() override {
        window.resize(300, 200);
        panel->setGeometry(0, 0, 300, 200);
        panel->setOnDragFile(
            [this](QObject* sender, const QStringList& files) { Record(handled, sender, files); });
        // The signal gets its own record because it must fire without a handler too: handled then
        // stays at 0 calls while signalled reaches 1.
        QObject::connect(panel, &TAIFileDropPan::DragFile,
                         [this](QObject* sender, const QStringList& files) {
                             Record(signalled, sender, files);
                         });
    }

    static void Record(DropRecord& record, QObject* sender, const QStringList& files) {
        ++record.calls;
        record.sender = sender;
        record.files = files;
    }

    // A drag through the window, as the platform delivers it: the window finds the widget
    // under the cursor that takes drops. Yields whether the drop was accepted.
    bool DropThroughWindow(QPoint pos, const QMimeData& data) {
        // windowHandle() is null until the window has a native counterpart, so a test must call
        // window.show() before using this helper.
        QWindow* handle = window.windowHandle();
        if (!SendDragEnter(handle, data, pos)) {
            // A refused enter is closed with a leave, so that no half-open drag carries over into
            // a later call in the same test.
            QDragLeaveEvent leave;
            QApplication::sendEvent(handle, &leave);
            return false;
        }
        QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        return SendDrop(handle, data, pos);
    }
};

TEST_F(FileDropPanTest, DropReportsAllPathsOnceInDragOrder) {
    // Having b.png before a.jpg would expose sorting, and the space in the last name would arrive
    // as %20 if the URL were passed on encoded.
    const QStringList paths = {"/pictures/b.png", "/pictures/a.jpg", "/other/c d.gif"};
    const auto data = FileDrag(paths);
    ASSERT_TRUE(SendDragEnter(panel, *data));
    EXPECT_TRUE(SendDrop(panel, *data));

    EXPECT_EQ(handled.calls, 1);
    EXPECT_EQ(handled.sender, panel);
    EXPECT_EQ(handled.files, Native(paths));
    EXPECT_EQ(signalled.calls, 1);
    EXPECT_EQ(signalled.sender, panel);
    EXPECT_EQ(signalled.files, Native(paths));
    EXPECT_EQ(panel->FileList, Native(paths));
}

TEST_F(FileDropPanTest, SecondDropReplacesTheList) {
    DropOn(panel, *FileDrag({"/one.png", "/two.png", "/three.png"}));
    DropOn(panel, *FileDrag({"/four.bmp"}));

    EXPECT_EQ(handled.calls, 2);
    EXPECT_EQ(handled.files, Native(QStringList{"/four.bmp"}));
    EXPECT_EQ(panel->FileList, Native(QStringList{"/four.bmp"}));
}

TEST_F(FileDropPanTest, DropWithoutFilesClearsTheListAndStillReports) {
    const auto files = FileDrag({"/one.png"});
    DropOn(panel, *files);
    // Qt delivers a drop only after an accepted drag, so the empty drop follows a file drag.
    ASSERT_TRUE(SendDragEnter(panel, *files));
    // This data differs from that of the drag before it, so the empty result also shows that the
    // panel reads the files at the drop, not on entering.
    QMimeData empty;
    EXPECT_TRUE(SendDrop(panel, empty));

    EXPECT_EQ(handled.calls, 2);
    EXPECT_TRUE(handled.files.isEmpty());
    EXPECT_TRUE(panel->FileList.isEmpty());
}

TEST_F(FileDropPanTest, DropWithoutHandlerStillFillsTheList) {
    panel->setOnDragFile(nullptr);
    DropOn(panel, *FileDrag({"/x/1.tif", "/x/2.tif"}));

    EXPECT_EQ(handled.calls, 0);
    EXPECT_EQ(signalled.calls, 1);
    EXPECT_EQ(panel->FileList, Native(QStringList{"/x/1.tif", "/x/2.tif"}));
}

TEST_F(FileDropPanTest, LongPathArrivesWhole) {
    const QString longPath = "/" + QString(295, QChar('d')) + ".png";
    ASSERT_EQ(longPath.size(), 300);
    DropOn(panel, *FileDrag({longPath}));
    EXPECT_EQ(handled.files, Native(QStringList{longPath}));
}

TEST_F(FileDropPanTest, OnlyLocalFilesAreTaken) {
    auto webOnly = std::make_unique<QMimeData>();
    webOnly->setUrls({QUrl("https://example.com/a.png")});
    webOnly->setText("https://example.com/a.png");
    EXPECT_FALSE(SendDragEnter(panel, *webOnly));

    auto mixed = std::make_unique<QMimeData>();
    // One local file is enough for the drag to be taken, but the web address must be left out: two
    // URLs go in, one path comes out.
    mixed->setUrls({QUrl("https://example.com/a.png"), QUrl::fromLocalFile("/local/b.png")});
    EXPECT_TRUE(SendDragEnter(panel, *mixed));
    SendDrop(panel, *mixed);
    EXPECT_EQ(handled.files, Native(QStringList{"/local/b.png"}));
}

TEST_F(FileDropPanTest, AcceptFileSwitchesDropAcceptanceOnEveryWrite) {
    window.show();
    const auto data = FileDrag({"/a.png"});
    EXPECT_TRUE(panel->AcceptFile());
    EXPECT_TRUE(panel->acceptDrops());

    panel->setAcceptFile(false);
    EXPECT_FALSE(panel->acceptDrops());
    EXPECT_FALSE(SendDragEnter(panel, *data));
    EXPECT_FALSE(DropThroughWindow({50, 50}, *data));
    EXPECT_EQ(handled.calls, 0);

    // The second write repeats the value already held; it must leave drops switched on, not toggle
    // them.
    panel->setAcceptFile(true);
    panel->setAcceptFile(true);
    EXPECT_TRUE(panel->acceptDrops());
    EXPECT_TRUE(DropThroughWindow({50, 50}, *data));
    EXPECT_EQ(handled.calls, 1);
}

TEST_F(FileDropPanTest, DropOverChildControlsReachesThePanel) {
    auto* layout = new QVBoxLayout(panel);
    auto* caption = new QLabel("caption", panel);
    auto* edit = new QLineEdit(panel);  // takes text drops of its own
    layout->addWidget(caption);
    layout->addWidget(edit);
    window.show();
    // The layout gives the children their final places when the window is shown, so the centres
    // are worked out after show() and not before.
    const QPoint overCaption = caption->mapTo(&window, caption->rect().center());
    const QPoint overEdit = edit->mapTo(&window, edit->rect().center());
    // Guards the setup: if this point missed the edit box, the checks below could pass without
    // testing a drop over it.
    ASSERT_EQ(window.childAt(overEdit), edit);

    EXPECT_TRUE(DropThroughWindow(overCaption, *FileDrag({"/c.png"})));
    EXPECT_EQ(handled.files, Native(QStringList{"/c.png"}));
    EXPECT_TRUE(DropThroughWindow(overEdit, *FileDrag({"/e.png", "/f.png"})));
    EXPECT_EQ(handled.files, Native(QStringList{"/e.png", "/f.png"}));
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(handled.calls, 2);

    // A text drag is the edit box's own business.
    QMimeData text;
    text.setText("typed");
    DropThroughWindow(overEdit, text);
    EXPECT_EQ(edit->text(), "typed");
    EXPECT_EQ(handled.calls, 2);
}

TEST_F(FileDropPanTest, ControlAddedLaterInsideAChildIsCoveredToo) {
    auto* group = new QWidget(panel);
    // The edit box spans x 10 to 209 and y 10 to 39 in a group that fills the panel, so the drop
    // at (50, 25) lands on a grandchild of the panel, not a direct child.
    group->setGeometry(0, 0, 300, 200);
    auto* edit = new QLineEdit(group);
    edit->setGeometry(10, 10, 200, 30);
    window.show();

    EXPECT_TRUE(DropThroughWindow({50, 25}, *FileDrag({"/g.png"})));
    EXPECT_EQ(handled.files, Native(QStringList{"/g.png"}));
    EXPECT_TRUE(edit->text().isEmpty());
}

TEST_F(FileDropPanTest, HandlerFailureLeavesTheListFilled) {
    panel->setOnDragFile([](QObject*, const QStringList&) { throw std::runtime_error("boom"); });
    // The exception travels back through sendEvent() to DropOn(). The path can be in the list
    // afterwards only if the panel stores it before calling the handler.
    EXPECT_THROW(DropOn(panel, *FileDrag({"/h.png"})), std::runtime_error);
    EXPECT_EQ(panel->FileList, Native(QStringList{"/h.png"}));
}

TEST_F(FileDropPanTest, PropertiesAreReachableThroughTheMetaObject) {
    // setProperty() yields true only for a property the class declares; an unknown name would
    // become a dynamic property and yield false.
    EXPECT_TRUE(panel->setProperty("AcceptFile", false));
    EXPECT_FALSE(panel->acceptDrops());
    EXPECT_TRUE(panel->setProperty("AcceptFile", true));
    EXPECT_TRUE(panel->acceptDrops());

    int calls = 0;
    // The variable is declared as TDragFileEvent, not auto, because QVariant records the exact
    // type and the lambda's own type would not match the property.
    const TDragFileEvent counting = [&calls](QObject*, const QStringList&) { ++calls; };
    EXPECT_TRUE(panel->setProperty("OnDragFile", QVariant::fromValue(counting)));
    DropOn(panel, *FileDrag({"/p.png"}));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(static_cast<bool>(panel->property("OnDragFile").value<TDragFileEvent>()));
}

TEST(FileDropPanParentTest, PanelWithoutParentFails) {
    try {
        // The constructor itself must throw. The quoted name is empty because an object name can't
        // be set before construction ends.
        DropPan orphan(nullptr);
        FAIL() << "a panel without a parent was constructed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Control '' has no parent window");
    }
}

TEST(FileDropPanParentTest, AcceptFileOnPanelTakenOffItsParentStoresThenFails) {
    QWidget window;
    DropPan panel(&window);
    panel.setObjectName("dp1");
    panel.setParent(nullptr);
    try {
        panel.setAcceptFile(false);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Control 'dp1' has no parent window");
    }
    // AcceptFile starts out true, so false here proves that the write was stored before the
    // missing parent raised the error.
    EXPECT_FALSE(panel.AcceptFile());
}

}  // namespace
