#include <gtest/gtest.h>

#include "Application.h"
#include "FontSubstitutes.h"

// The window runs under the program's own application object, so that errors raised in its
// handlers reach the same top-level handler as in the program. No display is needed.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    InstallFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
