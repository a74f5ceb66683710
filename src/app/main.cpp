#include "Application.h"
#include "FontSubstitutes.h"
#include "MemoryReuse.h"
#include "PlatformTranslations.h"
#include "ProgramIcon.h"
#include "StartingFiles.h"
#include "Unit_main.h"

// Qt's own options aside, the arguments are files that fill the list as a drop does, so that a
// file manager's "Open with" (the desktop entry's %F) hands its pictures over.
int main(int argc, char** argv) {
    zandrel::ReuseMemoryAcrossPictures();
    TApplication Application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("zandrel"));
    QApplication::setWindowIcon(ProgramIcon());
    InstallFontSubstitutes();
    InstallPlatformTranslations();
    TForm_main Form_main;
    if (const QStringList files = StartingFiles(argc, argv); !files.isEmpty())
        Form_main.dp1DragFile(nullptr, files);
    ShowCentred(Form_main);
    return Application.exec();
}
