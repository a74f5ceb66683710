/*
 * Checks that the arguments after the program's name become the starting files, and that a name in
 * GBK bytes converts back to the same bytes.
 */
#include <gtest/gtest.h>

#include "StartingFiles.h"
#include "Utf16.h"

namespace {

TEST(StartingFiles, AreTheArgumentsAfterTheProgramWithTheirBytesKept) {
    std::string gbk = "/tmp/\xd5\xd5\xc6\xac.png", plain = "照片 2.jpg", program = "zandrel";
    char* argv[] = {program.data(), gbk.data(), plain.data(), nullptr};
    const QStringList files = StartingFiles(3, argv);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(zandrel::ToFileName(files[0].toStdU16String()), gbk);
    EXPECT_EQ(files[1], QString::fromUtf8(plain));
    EXPECT_TRUE(StartingFiles(1, argv).isEmpty());
}

}  // namespace
