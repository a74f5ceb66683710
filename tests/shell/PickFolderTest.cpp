/*
 * Drives the dialog that PickFolder opens from a timer callback. Each test makes its WhenModal
 * before the call, because PickFolder blocks until the dialog ends and the callback has to run
 * inside that modal loop. Answered() then confirms that a dialog did appear.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>

#include "PickFolder.h"
#include "SilentAbort.h"
#include "TempDir.h"
#include "WhenModal.h"

namespace {

using zandrel::test::WhenModal;

QFileDialog* AsFolderChooser(QWidget* modal) {
    auto* chooser = qobject_cast<QFileDialog*>(modal);
    EXPECT_NE(chooser, nullptr) << "the modal window is not a file dialog";
    if (chooser != nullptr) {
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    }
    return chooser;
}

TEST(PickFolderTest, YieldsTheChosenFolder) {
    zandrel::test::TempDir folder;
    const QString path = QString::fromStdString(folder.Path());
    WhenModal answer([&](QWidget* modal) {
        if (QFileDialog* chooser = AsFolderChooser(modal)) {
            chooser->setDirectory(path);
            // QFileDialog declares accept() protected; the public QDialog one still dispatches to
            // it virtually.
            static_cast<QDialog*>(chooser)->accept();  // as its OK button does
        } else {
            // Closing an unexpected window ends the modal loop, so the test fails instead of
            // hanging.
            modal->close();
        }
    });
    EXPECT_EQ(PickFolder(), QDir::toNativeSeparators(path));
    EXPECT_TRUE(answer.Answered());
}

TEST(PickFolderTest, CancelRaisesSilentAbort) {
    WhenModal answer([](QWidget* modal) {
        if (QFileDialog* chooser = AsFolderChooser(modal)) {
            chooser->reject();
        } else {
            modal->close();
        }
    });
    EXPECT_THROW(PickFolder(), SilentAbort);
    EXPECT_TRUE(answer.Answered());
}

}  // namespace
