#include <gtest/gtest.h>

#include <QApplication>

#include "OffscreenPlatform.h"

// The widgets under test need a QApplication; they run without a display.
int main(int argc, char** argv) {
    zandrel::test::UseOffscreenPlatform();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
