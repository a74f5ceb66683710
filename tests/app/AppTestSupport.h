#pragma once

#include <QMessageBox>
#include <QStringList>
#include <memory>

#include "QtPrinting.h"
#include "Unit_main.h"

namespace zandrel::test {

// A window whose start-up draw never asks the question.
std::unique_ptr<TForm_main> QuietWindow();

// A quiet window, shown and made the active one, so that keys reach its focused control.
std::unique_ptr<TForm_main> ActiveQuietWindow();

// Drags the files onto the widget and drops them there, as a file manager does.
void DropFiles(QWidget* target, const QStringList& paths);

// A rooted path written the POSIX way, in the host's own form: "/out/a.jpg" on Linux,
// "C:\\out\\a.jpg" on Windows.
QString HostPath(const QString& posixPath);

// Absolute path of a fixture picture.
QString Fixture(const QString& relative);

// What a test saw of a message box before answering it.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Records the modal message box and clicks the given button on it.
SeenBox RecordAndAnswer(QWidget* modal, QMessageBox::StandardButton answer);

// The items of a list box, top to bottom.
QStringList Items(const TForm_main& window);

}  // namespace zandrel::test
