// zandrel-convert on a terminal: the progress bar, seen as the terminal shows it.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "FixturePath.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TextColumns.h"
#include "Utf16.h"

namespace zandrel {
namespace {

using test::ProgramResult;
using test::TempDir;

std::string Fixture(const std::string& name) {
    return test::FixturePath("convert/" + name);
}

// What a terminal of the given width shows once it has received the output: "\r" goes back to
// the start of the line, "\n" to the next line, and a character that does not fit in the line
// is drawn at the start of the next one (each such wrap is counted).
struct Screen {
    std::vector<std::string> lines;
    int wraps = 0;
};

Screen Show(const std::string& output, int columns) {
    std::vector<std::u32string> rows(1);  // one cell per column; U+0000 behind a wide character
    std::size_t column = 0;
    int wraps = 0;
    const std::u16string text = FromUtf8(output);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c == u'\r') {
            column = 0;
        } else if (c == u'\n') {
            rows.emplace_back();
            column = 0;
        } else {
            const std::size_t width = std::size_t(cli::CharacterColumns(c));
            if (column + width > std::size_t(columns)) {
                ++wraps;
                rows.emplace_back();
                column = 0;
            }
            std::u32string& row = rows.back();
            if (row.size() < column + width) row.resize(column + width, U' ');
            if (width > 0) row[column] = c;
            if (width == 2) row[column + 1] = 0;
            column += width;
        }
    }
    Screen screen{{}, wraps};
    for (const std::u32string& row : rows) {
        std::u16string line;
        for (char32_t c : row) {
            if (c == 0) continue;
            if (c >= 0x10000) {
                line += char16_t(0xD800 + ((c - 0x10000) >> 10));
                line += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                line += char16_t(c);
            }
        }
        while (!line.empty() && line.back() == u' ') line.pop_back();
        screen.lines.push_back(ToUtf8(line));
    }
    while (!screen.lines.empty() && screen.lines.back().empty()) screen.lines.pop_back();
    return screen;
}

ProgramResult ConvertOnTerminal(const std::vector<std::string>& arguments, int columns) {
    return test::RunOnTerminal(ZANDREL_CONVERT, arguments, columns);
}

// Wide enough for the fixtures' paths and the warning, whatever folder the tests run in; a
// narrower terminal would wrap a long line as any terminal does.
constexpr int kWide = 400;

const std::string kSummaryTime = R"( in 0:\d\d( \(\d+(\.\d)? files/s\))?)";

TEST(ProgressOnTerminal, OneLineRedrawnInPlaceThenASummary) {
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        const ProgramResult result =
            ConvertOnTerminal({"-j", jobs, "--to", "bmp", "--out", dir.Path(), Fixture("photo.jpg"),
                               Fixture("alpha.png"), Fixture("anim.gif")},
                              kWide);
        EXPECT_EQ(result.exitCode, 0);
        const Screen screen = Show(result.out, kWide);
        EXPECT_EQ(screen.wraps, 0);
        ASSERT_EQ(screen.lines.size(), 1u) << result.out;
        EXPECT_TRUE(
            std::regex_match(screen.lines[0], std::regex("3 of 3 converted" + kSummaryTime)))
            << screen.lines[0];
        // The bar was drawn, naming a file under way, and no progress line was printed.
        EXPECT_NE(result.out.find("\r0/3 (0%)  " + test::FixturePath("convert/")),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find("进度"), std::string::npos);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"alpha.bmp", "anim.bmp", "photo.bmp"}));
    }
}

// A failure printed during a run is cleared of the bar and keeps a line of its own; the
// warnings come before the bar.
TEST(ProgressOnTerminal, MessagesDuringARunStayWhole) {
    const std::string broken = Fixture("text.txt");
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> lines;
    } cases[] = {
        {{"-j", "1"}, {"Invalid image.", "1 of 3 converted, 1 failed" + kSummaryTime}},
        {{"-j", "2", "-k"},
         {broken + ": Invalid image.", "2 of 3 converted, 1 failed" + kSummaryTime}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.size());
        TempDir dir;
        std::vector<std::string> arguments = c.options;
        for (const std::string& argument :
             {std::string("--to"), std::string("jpeg"), std::string("--out"), dir.Path(),
              Fixture("photo.jpg"), broken, Fixture("alpha.png")})
            arguments.push_back(argument);
        const ProgramResult result = ConvertOnTerminal(arguments, kWide);
        EXPECT_EQ(result.exitCode, 1);
        const Screen screen = Show(result.out, kWide);
        EXPECT_EQ(screen.wraps, 0);
        ASSERT_EQ(screen.lines.size(), 3u) << result.out;
        EXPECT_EQ(screen.lines[0].rfind("zandrel-convert: warning: 'jpeg' names none", 0), 0u);
        EXPECT_EQ(screen.lines[1], c.lines[0]);
        EXPECT_TRUE(std::regex_match(screen.lines[2], std::regex(c.lines[1]))) << screen.lines[2];
        EXPECT_LT(result.out.find("\r0/3 (0%)"), result.out.find(c.lines[0]));
    }
}

// Chinese characters take two columns: a long Chinese name is cut at its start, keeping its
// end, so that the bar never reaches the last column (the summary, a line like any other, is
// short enough for these widths).
TEST(ProgressOnTerminal, LongChineseNamesFitANarrowTerminal) {
    TempDir in, out;
    const std::string name = "二〇二六年夏天在湖边拍的日落照片第一张.jpg";
    std::filesystem::copy_file(Fixture("photo.jpg"), std::filesystem::u8path(in / name));
    for (const int columns : {40, 41, 47}) {
        SCOPED_TRACE(columns);
        const ProgramResult result =
            ConvertOnTerminal({"--to", "png", "--out", out.Path(), in / name}, columns);
        EXPECT_EQ(result.exitCode, 0);
        const Screen screen = Show(result.out, columns);
        EXPECT_EQ(screen.wraps, 0) << result.out;
        ASSERT_EQ(screen.lines.size(), 1u) << result.out;
        EXPECT_EQ(screen.lines[0].rfind("1 of 1 converted in", 0), 0u);
        EXPECT_NE(result.out.find("\r0/1 (0%)  ..."), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("第一张.jpg"), std::string::npos) << result.out;
    }
}

TEST(ProgressOnTerminal, QuietShowsOnlyFailures) {
    TempDir dir;
    const ProgramResult quiet =
        ConvertOnTerminal({"-q", "--to", "jpeg", "--out", dir.Path(), Fixture("photo.jpg")}, 80);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    const ProgramResult failed = ConvertOnTerminal(
        {"-q", "--to", "bmp", "--out", dir.Path(), Fixture("text.txt"), Fixture("photo.jpg")}, 80);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "Invalid image.\r\n");
}

}  // namespace
}  // namespace zandrel

#endif
