#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "AppTestSupport.h"
#include "BatchRun.h"
#include "FrameCompare.h"
#include "Picture.h"
#include "TempDir.h"
#include "Utf16.h"
#include "WhenModal.h"

// The window while a file converts: it goes on painting, shows the busy cursor, and holds the
// user's input, drops and close requests until the file is written. Input and close requests
// enter through the window system's queue, where the platform puts them, not straight into a
// widget.
namespace {

using namespace std::chrono_literals;
using zandrel::ProgressCaption;
using zandrel::test::ActiveQuietWindow;
using zandrel::test::DropFiles;
using zandrel::test::Fixture;
using zandrel::test::HostPath;
using zandrel::test::Items;
using zandrel::test::RecordAndAnswer;
using zandrel::test::SeenBox;
using zandrel::test::TempDir;
using zandrel::test::WhenModal;
using Async = QWindowSystemInterface::AsynchronousDelivery;

constexpr auto kWindowThreadPatience = 5s;

QString Caption(int done, int total, const QString& source) {
    return QString::fromStdU16String(ProgressCaption(done, total, source.toStdU16String()));
}

std::vector<std::uint16_t> PixelsOf(const std::string& path) {
    zandrel::Picture picture;
    picture.LoadFromFile(zandrel::FromUtf8(path));
    return zandrel::test::ExpandToRgba16(picture.DecodedFrame());
}

// From inside a file, on the worker's thread: runs `step` on the window's thread and waits for
// it. False when the window's thread does not get to it (it is not handling messages).
bool OnWindowThread(QObject* context, const std::function<void()>& step) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> stepped = done->get_future();
    QMetaObject::invokeMethod(
        context,
        [step, done] {
            step();
            done->set_value();
        },
        Qt::QueuedConnection);
    return stepped.wait_for(kWindowThreadPatience) == std::future_status::ready;
}

// Waits on the worker's thread, while the window's thread goes on handling messages.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kWindowThreadPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Shows `seen` every event that the application delivers while it lives.
class EventSpy : public QObject {
public:
    explicit EventSpy(std::function<void(QObject* receiver, QEvent* event)> seen)
        : seen_(std::move(seen)) {
        qApp->installEventFilter(this);
    }
    ~EventSpy() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        seen_(receiver, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> seen_;
};

// An input event as a control received it, and the progress line at that moment.
struct Delivered {
    QString what;
    QString progress;
    bool operator==(const Delivered&) const = default;
    friend void PrintTo(const Delivered& delivered, std::ostream* out) {
        *out << delivered.what.toStdString() << " at " << delivered.progress.toStdString();
    }
};

class BusyWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<TForm_main> window = ActiveQuietWindow();
    const QStringList sources = {HostPath("/pictures/one.png"), HostPath("/pictures/two.png"),
                                 HostPath("/pictures/three.png")};
    // What each call of the stand-in conversion was given.
    std::vector<QString> destinations;
    std::mutex destinationsMutex;

    void SetUp() override {
        window->edt1->setText(HostPath("/out"));
        window->lst1->addItems(sources);
    }

    // Replaces the conversion: records the destination, and during the first file runs
    // `duringFirstFile` on the worker's thread.
    void ConvertWith(std::function<void()> duringFirstFile) {
        window->SetFileConversion([this, duringFirstFile](const std::u16string&,
                                                          const std::u16string& destination,
                                                          const std::function<void()>&) {
            bool first;
            {
                std::lock_guard lock(destinationsMutex);
                first = destinations.empty();
                destinations.push_back(QString::fromStdU16String(destination));
            }
            if (first) duringFirstFile();
        });
    }

    QPoint WindowPoint(QWidget* widget, QPoint local) const {
        return widget->mapTo(window.get(), local);
    }

    void Click(QPoint inWindow) {
        QWindow* handle = window->windowHandle();
        const QPoint global = window->mapToGlobal(inWindow);
        QWindowSystemInterface::handleMouseEvent<Async>(handle, inWindow, global, Qt::LeftButton,
                                                        Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<Async>(handle, inWindow, global, Qt::NoButton,
                                                        Qt::LeftButton, QEvent::MouseButtonRelease);
    }

    void Type(Qt::Key key, const QString& text) {
        QWindow* handle = window->windowHandle();
        QWindowSystemInterface::handleKeyEvent<Async>(handle, QEvent::KeyPress, key, Qt::NoModifier,
                                                      text);
        QWindowSystemInterface::handleKeyEvent<Async>(handle, QEvent::KeyRelease, key,
                                                      Qt::NoModifier, text);
    }
};

TEST_F(BusyWindowTest, PaintsAndResizesButRunsNoTimerWithTheBusyCursorDuringAFile) {
    const QSize larger(640, 420);
    std::atomic<int> paintsAtNewSize = 0;
    EventSpy spy([&](QObject* receiver, QEvent* event) {
        if (receiver == window->dp1 && event->type() == QEvent::Paint &&
            window->dp1->size() == larger) {
            ++paintsAtNewSize;
        }
    });
    std::optional<Qt::CursorShape> cursorDuringFile;
    std::atomic<int> timeouts = 0;
    int timeoutsDuringFile = -1;
    QTimer timer;
    timer.callOnTimeout([&] { ++timeouts; });
    timer.start(0);
    ConvertWith([&] {
        const int timeoutsBefore = timeouts;
        EXPECT_TRUE(OnWindowThread(window.get(), [&] {
            cursorDuringFile = QApplication::overrideCursor()
                                   ? std::optional(QApplication::overrideCursor()->shape())
                                   : std::nullopt;
            window->resize(larger);
        })) << "the window's thread handled nothing during the file";
        EXPECT_TRUE(Eventually([&] { return paintsAtNewSize > 0; }))
            << "the resized window was not painted during the file";
        timeoutsDuringFile = timeouts - timeoutsBefore;
    });

    QTest::mouseClick(window->btn11, Qt::LeftButton);

    EXPECT_EQ(cursorDuringFile, std::optional(Qt::WaitCursor));
    EXPECT_EQ(timeoutsDuringFile, 0) << "a timer ran during the file";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "busy cursor left after the run";
    EXPECT_EQ(window->lbl4->text(), QStringLiteral("进度:完成100%"));
    EXPECT_EQ(destinations.size(), 3u);
}

// During the first file: a click at the end of the folder box and a letter typed there, then a
// click on the second list line and the Down key. None of it takes effect during the file; all
// of it does, in order, once the file is done and its progress shown, before the second file,
// whose destination has the folder as typed. Each key goes where the click before it put the
// focus, so the order shows in where the keys land.
TEST_F(BusyWindowTest, InputDuringAFileTakesEffectAfterItInOrder) {
    const int rowBefore = window->lst1->currentRow();
    std::vector<Delivered> delivered;
    EventSpy spy([&](QObject* receiver, QEvent* event) {
        const bool atControl = receiver == window->edt1 || receiver == window->lst1 ||
                               receiver == window->lst1->viewport();
        if (!atControl) return;
        const QString control = receiver == window->edt1 ? "edt1" : "lst1";
        if (event->type() == QEvent::KeyPress) {
            delivered.push_back({"key to " + control, window->lbl4->text()});
        } else if (event->type() == QEvent::MouseButtonPress) {
            delivered.push_back({"click on " + control, window->lbl4->text()});
        }
    });

    QString folderDuringFile;
    int rowDuringFile = 0;
    ConvertWith([&] {
        EXPECT_TRUE(OnWindowThread(window.get(), [&] {
            QListWidget* list = window->lst1;
            QLineEdit* folder = window->edt1;
            Click(WindowPoint(folder, {folder->width() - 3, folder->height() / 2}));
            Type(Qt::Key_A, "a");
            Click(WindowPoint(list->viewport(), list->visualItemRect(list->item(1)).center()));
            Type(Qt::Key_Down, "");
        }));
        // The window's thread goes round its loop a few times with the input pending.
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(OnWindowThread(window.get(), [&] {
            folderDuringFile = window->edt1->text();
            rowDuringFile = window->lst1->currentRow();
        }));
    });

    QTest::mouseClick(window->btn11, Qt::LeftButton);

    EXPECT_EQ(folderDuringFile, HostPath("/out"));
    EXPECT_EQ(rowDuringFile, rowBefore);
    const QString afterFirstFile = Caption(1, 3, sources[0]);
    const std::vector<Delivered> expected = {{"click on edt1", afterFirstFile},
                                             {"key to edt1", afterFirstFile},
                                             {"click on lst1", afterFirstFile},
                                             {"key to lst1", afterFirstFile}};
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(window->edt1->text(), HostPath("/outa"));
    EXPECT_EQ(window->lst1->currentRow(), 2);
    EXPECT_EQ(destinations,
              (std::vector<QString>{HostPath("/out/one.jpg"), HostPath("/outa/two.jpg"),
                                    HostPath("/outa/three.jpg")}));
}

// A drop from another program during the first file: its drag messages are answered then, but
// the list changes only after the file, so the second file is already the new list's.
TEST_F(BusyWindowTest, ADropDuringAFileReplacesTheListAfterIt) {
    const QStringList dropped = {HostPath("/new/a.bmp"), HostPath("/new/b.bmp"),
                                 HostPath("/new/c.bmp")};
    QStringList listDuringFile;
    ConvertWith([&] {
        EXPECT_TRUE(OnWindowThread(window.get(), [&] {
            DropFiles(window->dp1, dropped);
            listDuringFile = Items(*window);
        }));
    });

    QTest::mouseClick(window->btn11, Qt::LeftButton);

    EXPECT_EQ(listDuringFile, sources);
    EXPECT_EQ(Items(*window), dropped);
    EXPECT_EQ(destinations, (std::vector<QString>{HostPath("/out/one.jpg"), HostPath("/out/b.jpg"),
                                                  HostPath("/out/c.jpg")}));
}

TEST_F(BusyWindowTest, AnErrorOnTheWorkerReachesTheErrorBox) {
    std::thread::id convertedOn;
    window->SetFileConversion(
        [&](const std::u16string&, const std::u16string&, const std::function<void()>&) {
            convertedOn = std::this_thread::get_id();
            throw std::runtime_error("Disk full");
        });
    SeenBox seen;
    WhenModal answer([&](QWidget* modal) { seen = RecordAndAnswer(modal, QMessageBox::Ok); });

    QTest::mouseClick(window->btn11, Qt::LeftButton);

    ASSERT_TRUE(answer.Answered());
    EXPECT_NE(convertedOn, std::this_thread::get_id()) << "converted on the window's thread";
    EXPECT_EQ(seen.caption, QStringLiteral("app_tests"));
    EXPECT_EQ(seen.text, QStringLiteral("Disk full."));
    EXPECT_EQ(window->lbl4->text(), QStringLiteral("进度："));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A close request from the window manager during the first file leaves the window open until
// the file is done; the run then goes on to its end, and the event loop ends after it.
TEST_F(BusyWindowTest, ACloseRequestDuringAFileLetsTheRunFinishThenQuits) {
    bool visibleDuringFile = false;
    ConvertWith([&] {
        EXPECT_TRUE(OnWindowThread(window.get(), [&] {
            QWindowSystemInterface::handleCloseEvent<Async>(window->windowHandle());
        }));
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(OnWindowThread(window.get(), [&] { visibleDuringFile = window->isVisible(); }));
    });
    QTimer::singleShot(0, [&] { QTest::mouseClick(window->btn11, Qt::LeftButton); });
    QTimer failsafe;
    failsafe.callOnTimeout([] { QCoreApplication::exit(1); });
    failsafe.start(20000);

    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_TRUE(visibleDuringFile);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(destinations.size(), 3u);
    EXPECT_EQ(window->lbl4->text(), QStringLiteral("进度:完成100%"));
}

}  // namespace

// The second file is read ahead while the first converts. A drop during the first file makes
// the list another; the second file written is then the new list's second picture, not the
// one read ahead for the old list.
TEST(WindowReadAhead, ADropDuringAFileDiscardsThePictureReadForTheOldList) {
    std::unique_ptr<TForm_main> window = ActiveQuietWindow();
    TempDir output;
    window->edt1->setText(QString::fromStdString(output.Path()));
    window->cbb1->setCurrentIndex(2);  // .bmp
    window->lst1->addItems({Fixture("convert/photo.jpg"), Fixture("convert/alpha.png")});
    const QStringList dropped = {Fixture("convert/bitmap.bmp"), Fixture("convert/palette.gif")};
    bool firstFile = true;
    window->SetFileConversion(
        [&](const std::u16string&, const std::u16string&, const std::function<void()>& convert) {
            if (std::exchange(firstFile, false)) {
                EXPECT_TRUE(OnWindowThread(window.get(), [&] { DropFiles(window->dp1, dropped); }));
            }
            convert();
        });

    QTest::mouseClick(window->btn11, Qt::LeftButton);

    EXPECT_EQ(window->lbl4->text(), QStringLiteral("进度:完成100%"));
    ASSERT_EQ(output.Entries(), (std::vector<std::string>{"palette.bmp", "photo.bmp"}));
    EXPECT_EQ(PixelsOf(output / "palette.bmp"), PixelsOf(dropped[1].toStdString()));
}
