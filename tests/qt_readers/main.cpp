#include <gtest/gtest.h>

#include <QCoreApplication>

// Qt finds its picture readers through the application object: in the program's own folder on
// Windows (where the build puts them beside the test, as a package would), in Qt's plugin
// folder elsewhere. Without one, only Qt's install folder is searched, which a program beside
// its own copy of Qt's DLLs does not have.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
