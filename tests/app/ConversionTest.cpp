/*
 * Drives whole conversion runs through the main window: a drop fills the source list, the format
 * box and folder field are set, and a click on the convert button starts the batch. GoogleTest
 * builds the fixture anew for each test, so a test starts with its own window and its own output
 * folder. The click returns only once the run is over, so whatever must happen during it
 * (answering a modal box, sampling progress, a second drop, a close) is armed or queued before the
 * click. Afterwards the tests compare the progress caption, the recorded box and the files
 * written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#endif

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "BatchRun.h"
#include "FileAccess.h"
#include "FileDrop.h"
#include "Pam.h"
#include "TempDir.h"
#include "WhenModal.h"

namespace {

using zandrel::ProgressCaption;
using zandrel::SystemErrorText;
using zandrel::test::DropFiles;
using zandrel::test::Fixture;
using zandrel::test::QuietWindow;
using zandrel::test::RecordAndAnswer;
using zandrel::test::SeenBox;
using zandrel::test::TempDir;
using zandrel::test::WhenModal;

// The wording comes from ProgressCaption itself, so a comparison with this pins the counts and the
// path, not the phrase around them.
QString Caption(int done, int total, const QString& source) {
    return QString::fromStdU16String(ProgressCaption(done, total, source.toStdU16String()));
}

// The size of a fixture's reference rendering (ImageMagick's, beside it), which every build
// reads alike.
QSize ReferenceSize(const QString& fixture) {
    // Only the last suffix is swapped: "convert/photo.jpg" reads its size from
    // "convert/photo.pam".
    const QFileInfo file(fixture);
    const zandrel::test::Rgba16Image reference = zandrel::test::ReadPam(
        (file.path() + "/" + file.completeBaseName() + ".pam").toStdString());
    return QSize(int(reference.width), int(reference.height));
}

// What the window showed each time the run let events through: the progress caption and the
// files in the output folder at that moment.
struct PassView {
    QString caption;
    int filesWritten;
    // Both fields take part: the watcher uses this to drop repeats, and EXPECT_EQ uses it to
    // compare whole vectors of views.
    bool operator==(const PassView&) const = default;
};

class ConversionTest : public ::testing::Test {
protected:
    std::unique_ptr<TForm_main> window = QuietWindow();
    TempDir output;
    // Must stay below output: members are initialised in declaration order, and this one reads
    // output's path.
    QString folder = QString::fromStdString(output.Path());

    // Tests that need another folder, or none, overwrite the text after this has run.
    void SetUp() override {
        window->show();
        window->edt1->setText(folder);
    }

    // Counts whatever lies in the folder under any name, so a stray extra file would raise the
    // number too.
    int FilesWritten() const { return int(output.Entries().size()); }

    // Clicks "转换图片" and records, while the run goes on, each new progress caption.
    std::vector<PassView> ConvertWatchingProgress() {
        // The watcher's slot holds references to this list. The list is declared first and so
        // outlives the timer, which stops when it is destroyed on return.
        std::vector<PassView> views;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            const PassView view{window->lbl4->text(), FilesWritten()};
            // Only a view equal to the one just before it is dropped; a change in either the
            // caption or the file count adds an entry.
            if (views.empty() || !(views.back() == view)) views.push_back(view);
        });
        // A zero interval fires whenever the event loop gets a turn, so a sample is taken when the
        // run processes events between pictures.
        watcher.start(0);
        // Runs the whole batch before returning, which makes the list complete at the return
        // below.
        QTest::mouseClick(window->btn11, Qt::LeftButton);
        return views;
    }

    QString Output(const QString& name) const { return folder + "/" + name; }
};

TEST_F(ConversionTest, ConvertsEveryListedPictureWithProgressAtEachPass) {
    const QStringList sources = {Fixture("convert/photo.jpg"), Fixture("convert/bitmap.bmp"),
                                 Fixture("convert/palette.gif"), Fixture("convert/scan.tiff")};
    DropFiles(window->dp1, sources);
    window->cbb1->setCurrentIndex(1);  // .png

    const std::vector<PassView> views = ConvertWatchingProgress();

    // Pins the order inside a pass: the picture is written and the caption set before events are
    // let through. The first view is therefore 1 of 4 with one file already there, never zero
    // files, and the closing 100% caption comes too late to be sampled.
    const std::vector<PassView> expected = {
        {Caption(1, 4, sources[0]), 1},
        {Caption(2, 4, sources[1]), 2},
        {Caption(3, 4, sources[2]), 3},
        {Caption(4, 4, sources[3]), 4},
    };
    EXPECT_EQ(views, expected);
    EXPECT_EQ(window->lbl4->text(), QStringLiteral("进度:完成100%"));
    // The label must have grown to fit its latest text; a fixed width would cut off long paths.
    EXPECT_EQ(window->lbl4->width(), window->lbl4->sizeHint().width()) << "caption cut off";
    for (const QString& source : sources) {
        // For photo.jpg this expects photo.png, with the size recorded in photo.pam.
        const QString written = Output(QFileInfo(source).completeBaseName() + ".png");
        SCOPED_TRACE(written.toStdString());
        QImageReader reader(written);
        EXPECT_EQ(reader.format(), "png");
        EXPECT_EQ(reader.size(), ReferenceSize(source));
    }
    EXPECT_EQ(FilesWritten(), 4);
}

#ifdef _WIN32
// Keeps the same test name in both builds; here it is reported as skipped.
TEST_F(ConversionTest, ConvertsADroppedFileWhoseNameIsNotUtf8) {
    GTEST_SKIP() << "Windows file names are UTF-16, never bytes in another encoding";
}
#else
TEST_F(ConversionTest, ConvertsADroppedFileWhoseNameIsNotUtf8) {
    // "照片.png" in GBK bytes, as an archive made on Windows leaves it.
    const std::string name = "\xd5\xd5\xc6\xac";
    TempDir input;
    // The copy gets a plain ASCII name first, because Qt encodes a QString name and so could not
    // create one from these bytes.
    ASSERT_TRUE(QFile::copy(Fixture("convert/alpha.png"),
                            QString::fromStdString(input.Path()) + "/photo.png"));
    // rename takes the name as raw bytes, so the four GBK bytes reach the file system unchanged.
    ASSERT_EQ(std::rename((input / "photo.png").c_str(), (input / (name + ".png")).c_str()), 0);
    // The percent escapes spell the same four bytes as name, so the URL points at the renamed file
    // without passing through a text encoding.
    const QUrl url = QUrl::fromEncoded("file://" + QByteArray::fromStdString(input.Path()) +
                                       "/%D5%D5%C6%AC.png");
    ASSERT_TRUE(zandrel::test::DragAndDropUrls(window->dp1, {url}));
    window->cbb1->setCurrentIndex(2);  // .bmp
    SeenBox error;
    // No box is expected. Arming the answer keeps an unexpected one from blocking the run, and its
    // text then appears in the failure message below.
    WhenModal answer([&](QWidget* modal) { error = RecordAndAnswer(modal, QMessageBox::Ok); });

    const std::vector<PassView> views = ConvertWatchingProgress();

    ASSERT_FALSE(answer.Answered()) << error.text.toStdString();
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.front().caption, Caption(1, 1, QString::fromStdString(input / name) + ".png"));
    // Read as UTF-8, the two D5 bytes each lack a continuation byte and become U+FFFD, while C6 AC
    // happens to form a valid character. The caption thus shows exactly two replacement marks in a
    // row.
    EXPECT_TRUE(views.front().caption.contains(QStringLiteral("\uFFFD\uFFFD")));
    // The caption may show replacement marks, but the written file must keep the original bytes of
    // the name.
    ASSERT_EQ(output.Entries(), std::vector<std::string>{name + ".bmp"});
    // Used only for its name: the result is renamed to ASCII so that QImageReader can open it
    // through a QString.
    QFile written(QString::fromStdString(output.Path()) + "/converted.bmp");
    ASSERT_EQ(std::rename((output / (name + ".bmp")).c_str(), (output / "converted.bmp").c_str()),
              0);
    EXPECT_EQ(QImageReader(written.fileName()).size(),
              QImageReader(Fixture("convert/alpha.png")).size());
}

#endif

TEST_F(ConversionTest, TypedExtensionIsTheOneUsed) {
    DropFiles(window->dp1, {Fixture("convert/alpha.png")});
    window->cbb1->setCurrentIndex(0);
    // Item 0 is ".jpg", so an alpha.jpg in the folder would mean that the earlier selection had
    // won over the typed text.
    window->cbb1->setEditText(".bmp");
    QTest::mouseClick(window->btn11, Qt::LeftButton);
    EXPECT_EQ(QImageReader(Output("alpha.bmp")).format(), "bmp");
    EXPECT_EQ(output.Entries(), std::vector<std::string>{"alpha.bmp"});
}

TEST_F(ConversionTest, FailingFileShowsItsErrorAndEndsTheRun) {
    // The unreadable file stands in the middle, which shows both that the picture before it is
    // kept and that the one after it is not reached.
    const QStringList sources = {Fixture("convert/photo.jpg"), Fixture("convert/text.txt"),
                                 Fixture("convert/bitmap.bmp")};
    DropFiles(window->dp1, sources);
    SeenBox seen;
    WhenModal answer([&](QWidget* modal) { seen = RecordAndAnswer(modal, QMessageBox::Ok); });
    QTest::mouseClick(window->btn11, Qt::LeftButton);

    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(seen.caption, QStringLiteral("app_tests"));
    EXPECT_EQ(seen.text, QStringLiteral("Invalid image."));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The failing second pass never gets as far as its own caption, so the first one stays.
    EXPECT_EQ(window->lbl4->text(), Caption(1, 3, sources[0]));
    EXPECT_EQ(output.Entries(), std::vector<std::string>{"photo.jpg"});

    // The window goes on working: the next run starts again from the first line.
    DropFiles(window->dp1, {sources[2]});
    QTest::mouseClick(window->btn11, Qt::LeftButton);
    EXPECT_EQ(window->lbl4->text(), QStringLiteral("进度:完成100%"));
    // photo.jpg is left from the first run; only bitmap.jpg is new.
    EXPECT_EQ(output.Entries(), (std::vector<std::string>{"bitmap.jpg", "photo.jpg"}));
}

#ifdef _WIN32
// Through the window's run on Windows: a picture with a Chinese name converts into a folder
// with a Chinese name; a destination that another program holds open without sharing ends the
// run with the create error in the system's words, and the old file stays whole.
TEST_F(ConversionTest, OnWindowsChineseNamesConvertAndAHeldDestinationIsRefused) {
    const QString chinese = folder + QStringLiteral("\\图片");
    ASSERT_TRUE(QDir().mkdir(chinese));
    const QString source = chinese + QStringLiteral("\\照片.png");
    ASSERT_TRUE(QFile::copy(Fixture("convert/alpha.png"), source));
    DropFiles(window->dp1, {source});
    // Replaces the folder set in SetUp, so source and result lie side by side and differ only in
    // extension.
    window->edt1->setText(chinese);
    window->cbb1->setCurrentIndex(2);  // .bmp
    QTest::mouseClick(window->btn11, Qt::LeftButton);
    const QString written = chinese + QStringLiteral("\\照片.bmp");
    EXPECT_EQ(QImageReader(written).size(), ReferenceSize(Fixture("convert/alpha.png")));

    QFile old(written);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // Kept for the comparison at the end, which shows that the refused run changed nothing in the
    // file.
    const QByteArray oldBytes = old.readAll();
    old.close();
    // A share mode of 0 makes Windows refuse any other open until the handle is closed. The cast
    // holds because wchar_t is 16 bits wide there, like QString's units.
    const HANDLE held = ::CreateFileW(reinterpret_cast<LPCWSTR>(written.utf16()), GENERIC_READ, 0,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    SeenBox seen;
    WhenModal answer([&](QWidget* modal) { seen = RecordAndAnswer(modal, QMessageBox::Ok); });
    QTest::mouseClick(window->btn11, Qt::LeftButton);
    ::CloseHandle(held);

    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(seen.text, "Cannot create file \"" + written + "\". " +
                             QString::fromStdString(SystemErrorText(ERROR_SHARING_VIOLATION)) +
                             ".");
    // Possible only after CloseHandle above; while the handle was held this open would be refused
    // as well.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), oldBytes);
    // Hidden files are listed too, so a temporary file left behind by the refused write would show
    // up.
    EXPECT_EQ(QDir(chinese).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("照片.bmp"), QStringLiteral("照片.png")}));
}

// A reserved device name typed as the folder is no folder: the run ends with the create error.
TEST_F(ConversionTest, OnWindowsAReservedNameAsFolderIsACreateError) {
    DropFiles(window->dp1, {Fixture("convert/photo.jpg")});
    window->edt1->setText("NUL");
    SeenBox seen;
    WhenModal answer([&](QWidget* modal) { seen = RecordAndAnswer(modal, QMessageBox::Ok); });
    QTest::mouseClick(window->btn11, Qt::LeftButton);
    ASSERT_TRUE(answer.Answered());
    // Only the start is compared, which leaves the path and the system's wording open.
    EXPECT_TRUE(seen.text.startsWith("Cannot create file \"")) << seen.text.toStdString();
    // Still the starting text, since no picture was finished.
    EXPECT_EQ(window->lbl4->text(), QStringLiteral("进度："));
}
#endif

// A drop between two passes replaces the list; a line the new list lacks ends the run.
TEST_F(ConversionTest, ListShortenedDuringTheRunEndsItAtTheMissingLine) {
    const QStringList sources = {Fixture("convert/photo.jpg"), Fixture("convert/bitmap.bmp")};
    DropFiles(window->dp1, sources);
    // Queued before the click, so it fires at the first event pass, once photo.jpg is written. The
    // list then has one line, and the run, going on to index 1, finds nothing there. The bitmap,
    // now at index 0, is never converted.
    QTimer::singleShot(0, [&] { DropFiles(window->dp1, {sources[1]}); });
    SeenBox seen;
    WhenModal answer([&](QWidget* modal) { seen = RecordAndAnswer(modal, QMessageBox::Ok); });
    QTest::mouseClick(window->btn11, Qt::LeftButton);

    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(seen.text, QStringLiteral("List index out of bounds (1)"));
    EXPECT_EQ(output.Entries(), std::vector<std::string>{"photo.jpg"});
}

TEST_F(ConversionTest, EmptyFolderTextShowsTheNoticeOnly) {
    DropFiles(window->dp1, {Fixture("convert/photo.jpg")});
    // Undoes the folder text from SetUp; the dropped picture stays listed, so the folder is all
    // that is missing.
    window->edt1->clear();
    SeenBox seen;
    WhenModal answer([&](QWidget* modal) { seen = RecordAndAnswer(modal, QMessageBox::Ok); });
    QTest::mouseClick(window->btn11, Qt::LeftButton);
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(seen.caption, QStringLiteral("提示"));
    EXPECT_EQ(seen.text, QStringLiteral("请选择要保存到的文件夹位置"));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(window->lbl4->text(), QStringLiteral("进度："));
}

// Closing the window during a run lets the run finish; the event loop then ends.
TEST_F(ConversionTest, ClosingDuringTheRunFinishesItThenQuits) {
    const QStringList sources = {Fixture("convert/photo.jpg"), Fixture("convert/bitmap.bmp"),
                                 Fixture("convert/palette.gif")};
    DropFiles(window->dp1, sources);
    // Both steps run inside exec() below. The close is queued before the click, and since the
    // click blocks until the run ends, the close is delivered in the middle of the run, at an
    // event pass.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] { window->close(); });
        QTest::mouseClick(window->btn11, Qt::LeftButton);
    });
    // If the window's close failed to end the loop, this would make exec() return 1 after 20
    // seconds instead of hanging the test.
    QTimer failsafe;
    failsafe.callOnTimeout([] { QCoreApplication::exit(1); });
    failsafe.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->lbl4->text(), QStringLiteral("进度:完成100%"));
    // All three pictures are there although the close arrived after the first pass at the
    // earliest.
    EXPECT_EQ(FilesWritten(), 3);
}

}  // namespace
