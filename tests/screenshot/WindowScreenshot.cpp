// Takes the picture of the window that the README shows: the program's window as it starts,
// files dropped onto it, converted to PNG into a folder, then the window grabbed into a file.
//
//   zandrel-window-screenshot PICTURE.png OUTPUT-FOLDER FILE...

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "Application.h"
#include "FontSubstitutes.h"
#include "ProgramIcon.h"
#include "Unit_main.h"

namespace {

void DropFiles(QWidget* target, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPoint position(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: %s PICTURE.png OUTPUT-FOLDER FILE...\n", argv[0]);
        return 2;
    }
    QApplication::setWindowIcon(ProgramIcon());
    InstallFontSubstitutes();
    TForm_main window([] { return 0; });
    ShowCentred(window);

    int status = 1;
    QTimer::singleShot(500, [&] {
        DropFiles(window.lst1, arguments.mid(3));
        window.cbb1->setCurrentIndex(1);
        window.edt1->setText(arguments[2]);
        window.btn11->click();
        window.lst1->setCurrentRow(0);
        QTimer::singleShot(300, [&] {
            status = window.grab().save(arguments[1]) ? 0 : 1;
            QCoreApplication::exit(status);
        });
    });
    application.exec();
    return status;
}
