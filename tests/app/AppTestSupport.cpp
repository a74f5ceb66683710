/*
 * Helpers for window tests: they build a window, feed it drops and clicks, and read back its list
 * or a message box. Problems are recorded as GoogleTest failures, not thrown.
 */
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>

#include "FileDrop.h"
#include "FixturePath.h"

namespace zandrel::test {

std::unique_ptr<TForm_main> QuietWindow() {
    return std::make_unique<TForm_main>([] { return 0; });
}

std::unique_ptr<TForm_main> ActiveQuietWindow() {
    auto window = QuietWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    return window;
}

void DropFiles(QWidget* target, const QStringList& paths) {
    // A failed assertion leaves only this function; the calling test runs on.
    ASSERT_TRUE(DragAndDropFiles(target, paths)) << "the drag was refused";
}

QString HostPath(const QString& posixPath) {
#ifdef _WIN32
    return QDir::toNativeSeparators("C:" + posixPath);
#else
    return posixPath;
#endif
}

QString Fixture(const QString& relative) {
    return QString::fromStdString(FixturePath(relative.toStdString()));
}

SeenBox RecordAndAnswer(QWidget* modal, QMessageBox::StandardButton answer) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // A modal window of another kind is closed as well as reported, so that its event loop can end
    // and the test does not hang.
    if (box == nullptr) {
        ADD_FAILURE() << "the modal window is not a message box: "
                      << modal->metaObject()->className();
        modal->close();
        return {};
    }
    // Read everything before the click: it ends the box, which may be gone afterwards. The answer
    // must be one of the box's buttons.
    SeenBox seen{box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
    QTest::mouseClick(box->button(answer), Qt::LeftButton);
    return seen;
}

QStringList Items(const TForm_main& window) {
    QStringList items;
    for (int row = 0; row < window.lst1->count(); ++row) items << window.lst1->item(row)->text();
    return items;
}

}  // namespace zandrel::test
