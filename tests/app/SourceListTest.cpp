/*
 * Checks the ways the source list and the folder field are filled: the picture dialog, drops and
 * the folder chooser, and also the clicks on the link labels. The dialogs are modal and block the
 * click that opens them, so the helpers arm a WhenModal callback first, and that callback operates
 * the dialog from inside its event loop. ChoosePicture also leaves the filters and file mode it
 * saw in the fixture for the test to examine afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QTest>

#include "AppTestSupport.h"
#include "OpenPictureDialog.h"
#include "SiteAddress.h"
#include "TempDir.h"
#include "UrlCatcher.h"
#include "WhenModal.h"

namespace {

using zandrel::test::DropFiles;
using zandrel::test::Fixture;
using zandrel::test::Items;
using zandrel::test::QuietWindow;
using zandrel::test::UrlCatcher;
using zandrel::test::WhenModal;

// Returns null for any other kind of window, after recording a failure and closing it so that the
// blocked click can return. Callers must check for null before using the result.
QFileDialog* AsFileDialog(QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) {
        ADD_FAILURE() << "the modal window is not a file dialog: "
                      << modal->metaObject()->className();
        modal->close();
    }
    return dialog;
}

class SourceListTest : public ::testing::Test {
protected:
    std::unique_ptr<TForm_main> window = QuietWindow();
    QStringList shownFilters;
    // Starts at a value the test does not expect, so a dialog that was never inspected cannot pass
    // for ExistingFile.
    QFileDialog::FileMode shownMode = QFileDialog::AnyFile;

    void SetUp() override { window->show(); }

    // Clicks "添加图片" and chooses the file in the picture dialog, or cancels it (empty path).
    void ChoosePicture(const QString& path) {
        WhenModal answer([&](QWidget* modal) {
            QFileDialog* dialog = AsFileDialog(modal);
            if (dialog == nullptr) return;
            shownFilters = dialog->nameFilters();
            shownMode = dialog->fileMode();
            // The first filter must be the one preselected; value(0) yields an empty string
            // instead of failing when the list is empty.
            EXPECT_EQ(dialog->selectedNameFilter(), shownFilters.value(0));
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(path);
                // QFileDialog declares accept() protected, so the call goes through the public
                // QDialog one; being virtual, it still runs the file dialog's version.
                static_cast<QDialog*>(dialog)->accept();  // as its OK button does
            }
        });
        QTest::mouseClick(window->btn1, Qt::LeftButton);
        EXPECT_TRUE(answer.Answered());
    }

    // Clicks "..." and chooses the folder in the folder chooser, or cancels it (empty path).
    void ChooseFolder(const QString& path) {
        WhenModal answer([&](QWidget* modal) {
            QFileDialog* chooser = AsFileDialog(modal);
            if (chooser == nullptr) return;
            EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
            if (path.isEmpty()) {
                chooser->reject();
            } else {
                // Nothing is selected inside the folder, so accepting yields the folder the
                // chooser is showing.
                chooser->setDirectory(path);
                static_cast<QDialog*>(chooser)->accept();  // as its OK button does
            }
        });
        QTest::mouseClick(window->btn12, Qt::LeftButton);
        EXPECT_TRUE(answer.Answered());
    }
};

TEST_F(SourceListTest, PictureDialogOffersTheReadableTypesAllFirst) {
    const QString photo = Fixture("convert/photo.jpg");
    ChoosePicture(photo);
    EXPECT_EQ(shownMode, QFileDialog::ExistingFile);
    EXPECT_EQ(shownFilters, TOpenPictureDialog::Filters());
    // Stops the test here on a mismatch, because the checks below index the list up to 7.
    ASSERT_EQ(shownFilters.size(), 8);
    EXPECT_EQ(shownFilters[0],
              "All (*.jpg *.jpeg *.jpe *.jfif *.png *.gif *.bmp *.dib *.tif *.tiff *.ico *.webp)");
    const QStringList types = {"JPEG", "PNG", "GIF", "Bitmaps", "TIFF", "Icons", "WebP"};
    for (int index = 0; index < types.size(); ++index) {
        // Shifted by one because entry 0 is the combined filter: "JPEG" is checked against entry 1
        // and "WebP" against entry 7.
        EXPECT_TRUE(shownFilters[index + 1].startsWith(types[index]))
            << shownFilters[index + 1].toStdString();
    }
    EXPECT_EQ(Items(*window), QStringList{photo});
}

// Cancels twice, once with an empty list and once with two entries, so neither adding nor clearing
// goes unnoticed.
TEST_F(SourceListTest, CancelledPictureDialogKeepsTheList) {
    ChoosePicture({});
    EXPECT_TRUE(Items(*window).isEmpty());
    const QStringList dropped = {Fixture("convert/photo.jpg"), Fixture("convert/bitmap.bmp")};
    DropFiles(window->lst1, dropped);
    ChoosePicture({});
    EXPECT_EQ(Items(*window), dropped);
}

// Alternates three entries, one, then three again, so a source that appended instead of replacing
// would leave too many items.
TEST_F(SourceListTest, ChoiceAndDropEachReplaceTheWholeList) {
    const QStringList dropped = {Fixture("convert/photo.jpg"), Fixture("convert/bitmap.bmp"),
                                 Fixture("convert/palette.gif")};
    const QString chosen = Fixture("convert/alpha.png");
    DropFiles(window->dp1, dropped);
    EXPECT_EQ(Items(*window), dropped);
    ChoosePicture(chosen);
    EXPECT_EQ(Items(*window), QStringList{chosen});
    DropFiles(window->edt1, dropped);  // a drop on any control is the panel's
    EXPECT_EQ(Items(*window), dropped);
}

TEST_F(SourceListTest, DropKeepsDuplicatesAndAnEmptyDropEmptiesTheList) {
    const QString photo = Fixture("convert/photo.jpg");
    DropFiles(window->dp1, {photo, photo});
    EXPECT_EQ(Items(*window), (QStringList{photo, photo}));
    // Calls the panel's drop handler directly with an empty list of files.
    window->dp1->OnDragFile()(window->dp1, {});
    EXPECT_TRUE(Items(*window).isEmpty());
}

TEST_F(SourceListTest, FolderChooserReplacesTheTypedText) {
    zandrel::test::TempDir folder;
    const QString path = QString::fromStdString(folder.Path());
    window->edt1->setText("typed/by/hand");
    ChooseFolder(path);
    // The field shows the path as the platform writes it, with backslashes on Windows.
    EXPECT_EQ(window->edt1->text(), QDir::toNativeSeparators(path));
}

TEST_F(SourceListTest, CancelledFolderChooserKeepsTheTextAndShowsNothing) {
    window->edt1->setText("typed/by/hand");
    ChooseFolder({});
    EXPECT_EQ(window->edt1->text(), QStringLiteral("typed/by/hand"));
    // Gives a box that was only queued the chance to appear before the checks look for one.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(top->isVisible() && qobject_cast<QMessageBox*>(top) != nullptr)
            << "a message box is showing";
    }
}

TEST_F(SourceListTest, BothLinkLabelsOpenTheSite) {
    // Must exist before the clicks, so that the address is recorded here instead of going to a
    // browser.
    UrlCatcher shell({"https", "http"});
    QTest::mouseClick(window->lbl5, Qt::LeftButton);
    QTest::mouseClick(window->lbl6, Qt::LeftButton);
    QTest::mouseClick(window->lbl1, Qt::LeftButton);
    // Three clicks but two entries: lbl5 and lbl6 each open the site, and lbl1 opens nothing.
    EXPECT_EQ(shell.Opened(), (QList<QUrl>{QUrl(SiteAddress), QUrl(SiteAddress)}));
}

}  // namespace
