// Takes the picture of the window that the README shows: the program's window as it starts,
// files dropped onto it, converted to PNG into a folder, then the window grabbed into a file.
//
//   zandrel-window-screenshot PICTURE.png OUTPUT-FOLDER FILE...

#include <QTimer>
#include <cstdio>

#include "Application.h"
#include "FileDrop.h"
#include "FontSubstitutes.h"
#include "ProgramIcon.h"
#include "Unit_main.h"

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
        if (!zandrel::test::DragAndDropFiles(window.lst1, arguments.mid(3))) {
            std::fprintf(stderr, "the window refused the dropped files\n");
            QCoreApplication::exit(1);
            return;
        }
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
