/*
 * Renders a TMColorLabel into an image and compares the pixels with worked-out colour bands. The
 * label is expected to draw its caption in eleven passes, moving the colour by a fixed step and
 * clipping to an area that loses a truncated tenth each time, so later passes paint over earlier
 * ones and leave bands. Solid block glyphs without antialiasing let the helpers read a pass colour
 * straight from a row or column. The remaining tests cover repainting, auto-size, defaults,
 * property access and writes on a label without a parent.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <array>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>

#include "MColorLabel.h"

namespace {

// The ordering is there for std::set, which holds the colours found in a row or column; equality
// lets whole sets be compared.
struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
    friend auto operator<=>(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

using PassColors = std::array<Rgb, 11>;

// Pass i in start + i * step: the colours the Part's worked examples list.
PassColors Ramp(Rgb start, Rgb step) {
    // Nothing is clamped, so start and step must keep pass 10 within 0 to 255. Black to lime ends
    // at green 250, not 255, because 255 / 10 truncates to 25.
    PassColors colors;
    for (int i = 0; i < 11; ++i) {
        colors[i] = {start.r + i * step.r, start.g + i * step.g, start.b + i * step.b};
    }
    return colors;
}

// A colour no pass of these tests uses; it marks pixels the label left alone.
const QColor kBackground(255, 0, 255);

// Full blocks in DejaVu Sans Mono fill the whole character cell, so at 30 px every row of a
// label up to 35 px high holds glyph pixels; full hinting rounds the advance to whole pixels,
// so the blocks also leave no column empty. No antialiasing: each glyph pixel has exactly its
// pass colour.
QFont BlockFont() {
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(30);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Forty blocks cover the widest label here, 480 px, as long as one block advances at least 12 px.
// A shorter caption could leave columns empty at the right.
const QString kBlocks(40, QChar(0x2588));

QImage Render(TMColorLabel& label) {
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(kBackground);
    // DrawChildren without DrawWindowBackground keeps the widget's own background out of the
    // image, so pixels the label doesn't draw stay kBackground.
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The distinct colours of the glyph pixels in one row or column.
std::set<Rgb> GlyphColors(const QImage& image, bool column, int index) {
    std::set<Rgb> colors;
    const int length = column ? image.height() : image.width();
    for (int i = 0; i < length; ++i) {
        const QColor pixel = column ? image.pixelColor(index, i) : image.pixelColor(i, index);
        if (pixel != kBackground) colors.insert({pixel.red(), pixel.green(), pixel.blue()});
    }
    return colors;
}

std::set<Rgb> Only(Rgb color) {
    return {color};
}

// Which pass colours each row of a 28 px Vertical label, as the Part works it out:
// rows 0-12 pass 10, 13 pass 9, ... 24-25 pass 1, 26-27 pass 0.
constexpr std::array<int, 28> kPassOfRow28 = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
                                              10, 10, 10, 9,  8,  7,  6,  5,  4,  4,
                                              3,  3,  2,  2,  1,  1,  0,  0};

// Right edges of the clip rectangle after passes 1 to 10 on a 480 px Horizontal label.
constexpr std::array<int, 10> kRightEdges480 = {432, 389, 351, 316, 285, 257, 232, 209, 189, 171};

// The edges come from taking off a truncated tenth each time: 480 - 48 = 432, 432 - 43 = 389. A
// column shows the last pass whose clip still covers it, so counting the edges to the right of x
// gives the pass: x = 200 lies left of eight edges, the eighth being 209, and belongs to pass 8.
int PassOfColumn480(int x) {
    int pass = 0;
    while (pass < 10 && x < kRightEdges480[pass]) ++pass;
    return pass;
}

class ColorLabelTest : public ::testing::Test {
protected:
    QWidget parent;
    TMColorLabel* label = new TMColorLabel(&parent);

    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running. With a substitute font the
        // blocks could leave gaps, and the band checks would fail for the wrong reason.
        ASSERT_EQ(QFontInfo(BlockFont()).family(), "DejaVu Sans Mono")
            << "the test font is missing (Debian package fonts-dejavu-core)";
        // Auto-size goes off first, so that neither the font and caption set here nor a later
        // caption change overrides the size a test chooses.
        label->setAutoSize(false);
        label->setFont(BlockFont());
        label->setText(kBlocks);
    }

    // The row table follows the same truncated tenth: 28 loses 2 five times, down to 18, then 1
    // five times, down to 13, which leaves rows 0 to 12 to pass 10.
    void ExpectRowsOf28(const PassColors& passes) {
        label->setColorStyle(TMColorLabel::Vertical);
        label->setGeometry(0, 0, 200, 28);
        const QImage image = Render(*label);
        for (int y = 0; y < 28; ++y) {
            EXPECT_EQ(GlyphColors(image, false, y), Only(passes[kPassOfRow28[y]])) << "row " << y;
        }
    }
};

struct StepCase {
    const char* name;
    // An empty optional leaves that colour at the label's default, red for the first and white for
    // the second.
    std::optional<TColor> color1;
    std::optional<TColor> color2;
    PassColors passes;
};

void PrintTo(const StepCase& stepCase, std::ostream* out) {
    *out << stepCase.name;
}

class ColorLabelStepTest : public ColorLabelTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ColorLabelStepTest, PassColoursFallInTheirRowBands) {
    if (GetParam().color1) label->setColor1(*GetParam().color1);
    if (GetParam().color2) label->setColor2(*GetParam().color2);
    ExpectRowsOf28(GetParam().passes);
}

PassColors SystemColorPasses() {
    // Pass 0 in the palette's window-text colour; the steps start from the raw low bytes (8, 0, 0).
    PassColors passes = Ramp({8, 0, 0}, {0, 25, 0});
    // Replaces pass 0 alone. Red stays at 8 from pass 1 on because (0 - 8) / 10 truncates to 0, so
    // pass 1 is (8, 25, 0) and pass 10 is (8, 250, 0).
    passes[0] = {1, 2, 3};
    return passes;
}

// Numeric colours hold red in the low byte: 0x1E140A is red 10, green 20, blue 30. The case name
// becomes part of the test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Colors, ColorLabelStepTest,
    ::testing::Values(StepCase{"BlackToLime",
                               clBlack,
                               clLime,
                               {{{0, 0, 0},
                                 {0, 25, 0},
                                 {0, 50, 0},
                                 {0, 75, 0},
                                 {0, 100, 0},
                                 {0, 125, 0},
                                 {0, 150, 0},
                                 {0, 175, 0},
                                 {0, 200, 0},
                                 {0, 225, 0},
                                 {0, 250, 0}}}},
                      StepCase{"DefaultRedToWhite", std::nullopt, std::nullopt,
                               Ramp({255, 0, 0}, {0, 25, 25})},
                      StepCase{"WhiteToBlackStopsAtFive", clWhite, clBlack,
                               Ramp({255, 255, 255}, {-25, -25, -25})},
                      StepCase{"EqualColours", 0x1E140A, 0x1E140A, Ramp({10, 20, 30}, {0, 0, 0})},
                      StepCase{"OnlyColor1AgainstDefaultWhite", clBlack, std::nullopt,
                               Ramp({0, 0, 0}, {25, 25, 25})},
                      // (250-7)/10 = 24, (3-200)/10 = -19 truncated toward zero, (0-255)/10 = -25.
                      StepCase{"MixedSignsTruncateTowardZero", 0xFFC807, 0x0003FA,
                               Ramp({7, 200, 255}, {24, -19, -25})}),
    [](const auto& info) { return info.param.name; });

TEST_F(ColorLabelTest, SystemColourIsTakenFromThePalette) {
    QPalette palette = label->palette();
    // Only the Active group gets this colour, so pass 0 comes out as (1, 2, 3) only if the label
    // reads that group.
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(1, 2, 3));
    label->setPalette(palette);
    label->setColor1(clWindowText);
    label->setColor2(clLime);
    ExpectRowsOf28(SystemColorPasses());
}

TEST_F(ColorLabelTest, HorizontalBandsEndAtTheShrunkenRightEdges) {
    label->setColor1(clBlack);
    label->setColor2(clLime);
    label->setColorStyle(TMColorLabel::Horizontal);
    label->setGeometry(0, 0, 480, 28);
    const QImage image = Render(*label);
    for (int x = 0; x < 480; ++x) {
        const int pass = PassOfColumn480(x);
        EXPECT_EQ(GlyphColors(image, true, x), Only({0, 25 * pass, 0})) << "column " << x;
    }
}

TEST_F(ColorLabelTest, NinePixelVerticalLabelIsAllLastPass) {
    label->setColor1(clBlack);
    label->setColor2(clLime);
    label->setColorStyle(TMColorLabel::Vertical);
    // A tenth of 9 truncates to 0, so the clip never shrinks: the eleven passes cover the same
    // nine rows, and the last one, green 10 * 25 = 250, hides the others.
    label->setGeometry(0, 0, 200, 9);
    const QImage image = Render(*label);
    for (int y = 0; y < 9; ++y) {
        EXPECT_EQ(GlyphColors(image, false, y), Only({0, 250, 0})) << "row " << y;
    }
}

TEST_F(ColorLabelTest, EmptyCaptionDrawsNothing) {
    label->setText(QString());
    label->setGeometry(0, 0, 100, 28);
    const QImage image = Render(*label);
    for (int y = 0; y < image.height(); ++y) {
        EXPECT_TRUE(GlyphColors(image, false, y).empty()) << "row " << y;
    }
}

TEST_F(ColorLabelTest, CaptionIsOneRawLineWhateverTheLabelSettings) {
    label->setGeometry(0, 0, 300, 35);
    label->setText("A&B\nC");
    // The reference image. The settings below would change how an ordinary QLabel looks, but here
    // they must not alter a single pixel.
    const QImage plain = Render(*label);
    label->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    label->setWordWrap(true);
    label->setIndent(20);
    label->setFrameStyle(QFrame::Box);
    label->setTextFormat(Qt::RichText);
    EXPECT_EQ(Render(*label), plain);
    // No mnemonic handling: "&" alone is drawn as a glyph.
    label->setText("&");
    const QImage ampersand = Render(*label);
    int glyphColumns = 0;
    for (int x = 0; x < ampersand.width(); ++x) {
        if (!GlyphColors(ampersand, true, x).empty()) ++glyphColumns;
    }
    // If "&" were taken as a mnemonic mark, it would vanish and the count would be 0.
    EXPECT_GT(glyphColumns, 5);
}

// Counts paint events, to tell a synchronous repaint from a scheduled one.
class CountingLabel : public TMColorLabel {
public:
    using TMColorLabel::TMColorLabel;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        TMColorLabel::paintEvent(event);
    }
};

TEST(ColorLabelRedrawTest, EveryPropertyWriteRepaintsAtOnce) {
    QWidget parent;
    parent.resize(300, 100);
    auto* label = new CountingLabel(&parent);
    label->setText("slogan");
    parent.show();
    // Lets the paints caused by show() happen before the count is taken. The event loop doesn't
    // run again after this, so an update that was merely scheduled would leave the count
    // unchanged.
    QApplication::processEvents();

    const int before = label->paints;
    label->setColor1(clBlack);
    EXPECT_EQ(label->paints, before + 1);
    label->setColor2(clLime);
    EXPECT_EQ(label->paints, before + 2);
    label->setColorStyle(TMColorLabel::Vertical);
    EXPECT_EQ(label->paints, before + 3);
    label->setColorStyle(TMColorLabel::Vertical);  // the same value again still repaints
    EXPECT_EQ(label->paints, before + 4);
}

TEST(ColorLabelParentTest, WritesWithoutParentStoreTheValueThenFail) {
    TMColorLabel label;
    label.setObjectName("lbl9");
    const auto expectNoParentError = [](auto write) {
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Control 'lbl9' has no parent window");
        }
    };
    expectNoParentError([&] { label.setColor1(clBlack); });
    expectNoParentError([&] { label.setColor2(clLime); });
    expectNoParentError([&] { label.setColorStyle(TMColorLabel::Vertical); });
    EXPECT_EQ(label.Color1(), clBlack);
    EXPECT_EQ(label.Color2(), clLime);
    EXPECT_EQ(label.ColorStyle(), TMColorLabel::Vertical);

    // The steps were derived too: the label paints black to lime.
    label.setAutoSize(false);
    label.setFont(BlockFont());
    label.setText(kBlocks);
    label.setGeometry(0, 0, 200, 9);
    // At 9 px high, row 4 shows pass 10. Had the steps stayed at the default (0, 25, 25), it would
    // be (0, 250, 250) instead of (0, 250, 0).
    const QImage image = Render(label);
    EXPECT_EQ(GlyphColors(image, false, 4), Only({0, 250, 0}));
}

TEST(ColorLabelDefaultsTest, ConstructionDefaults) {
    QWidget parent;
    TMColorLabel label(&parent);
    EXPECT_EQ(label.Color1(), clRed);
    EXPECT_EQ(label.Color2(), clWhite);
    EXPECT_EQ(label.ColorStyle(), TMColorLabel::Horizontal);
    EXPECT_TRUE(label.AutoSize());
    EXPECT_EQ(label.font().family(), QString("楷体_GB2312"));
    const QFontMetrics metrics(label.font());
    EXPECT_NEAR(metrics.height(), 43, 1);
    // Auto-size has already fitted the 210 x 40 bounds to the empty caption.
    EXPECT_EQ(label.size(), QSize(metrics.horizontalAdvance(' '), metrics.height()));
}

TEST(ColorLabelAutoSizeTest, FitsCaptionAndFontChanges) {
    QWidget parent;
    TMColorLabel label(&parent);
    label.move(20, 7);
    label.setText("Zandrel");
    QFontMetrics metrics(label.font());
    EXPECT_EQ(label.size(), QSize(metrics.horizontalAdvance("Zandrel"), metrics.height()));

    QFont smaller = label.font();
    smaller.setPixelSize(16);
    label.setFont(smaller);
    metrics = QFontMetrics(smaller);
    EXPECT_EQ(label.size(), QSize(metrics.horizontalAdvance("Zandrel"), metrics.height()));

    // This write goes through the meta-object instead of a direct setText() call, and the label
    // must refit on that path too. Its top left corner stays put while the width grows.
    label.setProperty("text", "Zandrel software");
    EXPECT_EQ(label.width(), metrics.horizontalAdvance("Zandrel software"));
    EXPECT_EQ(label.pos(), QPoint(20, 7));

    label.setAutoSize(false);
    label.resize(480, 28);
    label.setText("Z");
    EXPECT_EQ(label.size(), QSize(480, 28));
}

TEST(ColorLabelPropertyTest, PropertiesAreWritableThroughTheMetaObject) {
    QWidget parent;
    TMColorLabel label(&parent);
    EXPECT_TRUE(label.setProperty("Color1", 0));
    // 65280 is 0x00FF00: the middle byte, green, is full and the others are zero, which equals
    // clLime.
    EXPECT_TRUE(label.setProperty("Color2", 65280));
    // Qt converts the enumerator's name to its value, which works only while the enum is
    // registered with the meta-object system.
    EXPECT_TRUE(label.setProperty("ColorStyle", "Vertical"));
    EXPECT_EQ(label.Color1(), clBlack);
    EXPECT_EQ(label.Color2(), clLime);
    EXPECT_EQ(label.ColorStyle(), TMColorLabel::Vertical);
}

}  // namespace
