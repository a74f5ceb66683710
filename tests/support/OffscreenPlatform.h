#pragma once

#include <QtGlobal>

namespace zandrel::test {

// Chooses the platform the Qt tests run on, before the application object is made: offscreen,
// so that no display is needed, unless the environment names another. On Windows the offscreen
// platform reads its fonts from the files of one folder; the Windows build of the tests names
// theirs (ZANDREL_TEST_FONTS), since Wine does not hand QT_* variables on to the program.
inline void UseOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef ZANDREL_TEST_FONTS
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", ZANDREL_TEST_FONTS);
#endif
}

}  // namespace zandrel::test
