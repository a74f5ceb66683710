#include "MColorLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "EInvalidOperation.h"

namespace {

constexpr int kPasses = 10;
constexpr int kDefaultCellHeight = 43;

// The pixel size at which the font's cell (ascent plus descent) is cellHeight pixels high.
int PixelSizeForCellHeight(QFont font, int cellHeight) {
    font.setPixelSize(cellHeight);
    const qreal cellPerPixel = QFontMetricsF(font).height() / cellHeight;
    if (cellPerPixel <= 0) return cellHeight;
    return std::max(1, qRound(cellHeight / cellPerPixel));
}

}  // namespace

TMColorLabel::TMColorLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    resize(210, 40);
    QFont captionFont = font();
    captionFont.setFamily(QStringLiteral("楷体_GB2312"));
    captionFont.setPixelSize(PixelSizeForCellHeight(captionFont, kDefaultCellHeight));
    setFont(captionFont);
    CalcSteps();
}

void TMColorLabel::setColor1(TColor color) {
    FColor1 = color;
    CalcSteps();
    RedrawNow();
}

void TMColorLabel::setColor2(TColor color) {
    FColor2 = color;
    CalcSteps();
    RedrawNow();
}

void TMColorLabel::setColorStyle(TColorStyle style) {
    FColorStyle = style;
    RedrawNow();
}

void TMColorLabel::setAutoSize(bool autoSize) {
    FAutoSize = autoSize;
    FitToCaption();
}

void TMColorLabel::setText(const QString& caption) {
    QLabel::setText(caption);
    FitToCaption();
}

// Steps are truncated toward zero, so ten steps never pass the end colour: white to black
// ends at (5, 5, 5). A system colour's raw low bytes serve as its channels.
void TMColorLabel::CalcSteps() {
    CRed = RedOf(FColor1);
    CGreen = GreenOf(FColor1);
    CBlue = BlueOf(FColor1);
    incRed = (RedOf(FColor2) - CRed) / kPasses;
    incGreen = (GreenOf(FColor2) - CGreen) / kPasses;
    incBlue = (BlueOf(FColor2) - CBlue) / kPasses;
}

void TMColorLabel::RedrawNow() {
    if (parentWidget() == nullptr) throw EInvalidOperation::NoParentWindow(objectName());
    repaint();
}

void TMColorLabel::FitToCaption() {
    if (FAutoSize) resize(sizeHint());
}

QSize TMColorLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // An empty caption is measured as one space, so the label keeps a line's height.
    const QString measured = text().isEmpty() ? QStringLiteral(" ") : text();
    return {metrics.horizontalAdvance(measured), metrics.height()};
}

void TMColorLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitToCaption();
}

QColor TMColorLabel::PassColor(int pass) const {
    return QColor((CRed + pass * incRed) & 0xFF, (CGreen + pass * incGreen) & 0xFF,
                  (CBlue + pass * incBlue) & 0xFF);
}

// Only the caption's glyphs are drawn, as one raw line from the top-left corner: no
// background, frame, alignment, wrapping or mnemonic.
void TMColorLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    int right = width();
    int bottom = height();
    DrawCaption(painter, ResolveTColor(FColor1, palette()), right, bottom);
    for (int pass = 1; pass <= kPasses; ++pass) {
        if (FColorStyle == Horizontal) {
            right -= right / kPasses;
        } else {
            bottom -= bottom / kPasses;
        }
        DrawCaption(painter, PassColor(pass), right, bottom);
    }
}

void TMColorLabel::DrawCaption(QPainter& painter, const QColor& color, int right,
                               int bottom) const {
    painter.setClipRect(QRect(0, 0, right, bottom));
    painter.setPen(color);
    painter.drawText(QPoint(0, painter.fontMetrics().ascent()), text());
}
