/*
 * Checks the warning texts computed for a list of sources and a target extension, with no file
 * needed on disk. WarningsFor turns Posix-style paths into the host's form, builds the tasks with
 * TasksFor and hands them to RunWarnings; Quoted builds the expected path texts through the same
 * HostPath, so one table serves both systems. The cases cover unknown extensions, shared
 * destinations and the limit on how many are listed.
 */
#include "RunWarnings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Utf16.h"

namespace zandrel::cli {
namespace {

using Lines = std::vector<std::string>;

// A path of the host's form, written here in the Posix form: "/a/x.jpg" is "C:\a\x.jpg" on
// Windows.
std::u16string HostPath(std::u16string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return u"C:" + path;
#else
    return path;
#endif
}

std::string Quoted(std::u16string path) {
    return "'" + ToUtf8(HostPath(std::move(path))) + "'";
}

// The extension is used twice: TasksFor names the destinations with it, and RunWarnings judges it.
// All destinations lie in the one folder /out, so sources from different folders can meet there.
Lines WarningsFor(const std::vector<std::u16string>& sources, std::u16string_view extension) {
    std::vector<std::u16string> hostSources;
    for (const std::u16string& source : sources) hostSources.push_back(HostPath(source));
    return RunWarnings(TasksFor(hostSources, HostPath(u"/out"), extension), extension);
}

TEST(RunWarnings, AnExtensionThatNamesNoPictureFormatIsACopy) {
    const std::string copy =
        " names none of the picture formats .jpg, .png, .bmp and .gif: every file is copied "
        "unchanged under this extension";
    const struct {
        std::u16string extension;
        Lines expected;
    } cases[] = {
        {u".png", {}},
        {u"PNG", {}},
        {u".Gif", {}},
        {u"jpg", {}},
        {u"archive.bmp", {}},  // the part after the last dot decides
        {u"", {}},             // each file keeps its own extension
        {u"webp", {"'webp'" + copy}},
        {u".jpeg", {"'.jpeg'" + copy}},
        {u".tif", {"'.tif'" + copy}},
        {u"png.gz", {"'png.gz'" + copy}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.extension));
        // A single source cannot share a destination, so the copy warning is the only one that can
        // appear here.
        EXPECT_EQ(WarningsFor({u"/in/a.jpg"}, c.extension), c.expected);
    }
}

// The third case interleaves two groups, so sources must be gathered by destination and not just
// compared with their neighbours. It also fixes the wording: "both" for two sources, "all" for
// three.
TEST(RunWarnings, NamesTheSourcesThatShareADestinationAndWhichWins) {
    const struct {
        std::vector<std::u16string> sources;
        Lines expected;
    } cases[] = {
        {{u"/a/x.jpg", u"/a/y.jpg"}, {}},
        // The same file twice writes the same picture twice: nothing to warn of.
        {{u"/a/x.jpg", u"/a/../a/x.jpg"}, {}},
        {{u"/a/x.jpg", u"/c/y.gif", u"/b/x.png", u"/d/x.bmp", u"/e/y.bmp"},
         {Quoted(u"/a/x.jpg") + ", " + Quoted(u"/b/x.png") + " and " + Quoted(u"/d/x.bmp") +
              " all become " + Quoted(u"/out/x.png") + "; the last one in the list wins",
          Quoted(u"/c/y.gif") + " and " + Quoted(u"/e/y.bmp") + " both become " +
              Quoted(u"/out/y.png") + "; the last one in the list wins"}},
        // Named in the order of their last place in the list: the last one named wins.
        {{u"/a/x.jpg", u"/b/x.png", u"/a/x.jpg"},
         {Quoted(u"/b/x.png") + " and " + Quoted(u"/a/x.jpg") + " both become " +
          Quoted(u"/out/x.png") + "; the last one in the list wins"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.sources.back()));
        EXPECT_EQ(WarningsFor(c.sources, u".png"), c.expected);
    }
}

#ifdef _WIN32
TEST(RunWarnings, OnWindowsDestinationsThatDifferOnlyInCaseAreShared) {
    // The destinations are Cat.png and cAT.png, which must count as one and give a single warning.
    EXPECT_EQ(WarningsFor({u"/a/Cat.jpg", u"/b/cAT.gif"}, u".png").size(), 1u);
}
#endif

TEST(RunWarnings, CountsSharedDestinationsBeyondTen) {
    std::vector<std::u16string> sources;
    // Thirteen names, a to m, each in two folders, make 26 sources and 13 shared destinations.
    for (char16_t name = u'a'; name < u'a' + 13; ++name)
        for (const char16_t* folder : {u"/1/", u"/2/"})
            sources.push_back(folder + std::u16string(1, name));
    const Lines warnings = WarningsFor(sources, u".png");
    // Ten destinations get a line each and the other three share the last one. This must be an
    // ASSERT, since the lines below index into the list.
    ASSERT_EQ(warnings.size(), 11u);
    // Index 9 is the tenth line, for the tenth letter, j. rfind from position 0 gives 0 only when
    // the line starts with that path.
    EXPECT_EQ(warnings[9].rfind(Quoted(u"/1/j"), 0), 0u);
    EXPECT_EQ(warnings.back(), "3 more destinations are shared by several sources");
}

}  // namespace
}  // namespace zandrel::cli
