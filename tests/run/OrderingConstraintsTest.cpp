/*
 * Checks which earlier conversions each one has to wait for, given as one list of task indexes per
 * task.
 */
#include <gtest/gtest.h>

#include "ParallelRun.h"

namespace zandrel {
namespace {

TEST(OrderingConstraints, KeepsTheSequentialOrderWherePathsMeet) {
    const std::vector<ConversionTask> tasks = {
        {u"/in/a/cat.png", u"/out/cat.jpg"},  // 0
        {u"/in/dog.png", u"/out/dog.jpg"},    // 1: independent
        {u"/in/b/cat.bmp", u"/out/cat.jpg"},  // 2: same destination as 0
        {u"/out/cat.jpg", u"/out2/cat.png"},  // 3: reads what 2 wrote
        {u"/in/x.png", u"/out/./cat.jpg"},    // 4: overwrites what 3 reads, after 2
        {u"/out/dog.jpg", u"/out/dog.jpg"},   // 5: rewrites 1's output in place
    };
    // Tasks 3 and 4 leave out 0, since 2, which both wait for, already waits for it. The "./" in 4
    // does not hide the shared path.
    const std::vector<std::vector<int>> expected = {{}, {}, {0}, {2}, {2, 3}, {1}};
    EXPECT_EQ(OrderingConstraints(tasks), expected);
}

#ifdef _WIN32
TEST(OrderingConstraints, OnWindowsPathsThatDifferOnlyInCaseMeet) {
    const std::vector<ConversionTask> tasks = {
        {u"C:\\in\\a\\Cat.png", u"C:\\Out\\Cat.jpg"},
        {u"C:\\in\\b\\cat.bmp", u"c:\\out\\CAT.JPG"},
        {u"C:\\OUT\\cat.jpg", u"C:\\out2\\cat.png"},
    };
    // The first two destinations meet, so 1 waits for 0; 2 reads that path and names only 1.
    const std::vector<std::vector<int>> expected = {{}, {0}, {1}};
    EXPECT_EQ(OrderingConstraints(tasks), expected);
}
#endif

}  // namespace
}  // namespace zandrel
