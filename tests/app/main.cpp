#include <gtest/gtest.h>

#include <QFont>

#include "Application.h"
#include "FontSubstitutes.h"
#include "OffscreenPlatform.h"

#ifdef _WIN32
// The program relies on Windows having the Chinese fonts the window names. Under Wine the tests
// draw with Debian's fonts (from the folder QT_QPA_FONTDIR names), which then stand in for them
// as they do on Linux, so the window's texts measure the same on both.
void InstallStandInsForChineseFonts() {
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    QFont::insertSubstitution(QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN"));
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"));
}
#endif

// The window runs under the program's own application object, so that errors raised in its
// handlers reach the same top-level handler as in the program. No display is needed.
int main(int argc, char** argv) {
    zandrel::test::UseOffscreenPlatform();
    TApplication application(argc, argv);
    InstallFontSubstitutes();
#ifdef _WIN32
    InstallStandInsForChineseFonts();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
