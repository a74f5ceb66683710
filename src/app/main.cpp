#include "Application.h"
#include "FontSubstitutes.h"
#include "MemoryReuse.h"
#include "PlatformTranslations.h"
#include "ProgramIcon.h"
#include "Unit_main.h"

// The program reads no command line: Qt's own options aside, arguments are ignored.
int main(int argc, char** argv) {
    zandrel::ReuseMemoryAcrossPictures();
    TApplication Application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("zandrel"));
    QApplication::setWindowIcon(ProgramIcon());
    InstallFontSubstitutes();
    InstallPlatformTranslations();
    TForm_main Form_main;
    ShowCentred(Form_main);
    return Application.exec();
}
