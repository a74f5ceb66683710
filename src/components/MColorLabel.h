#pragma once

#include <QLabel>

#include "TColor.h"

class QPainter;

// A one-line caption painted in eleven colour steps from Color1 toward Color2. The caption is
// drawn once in Color1 and then ten times more, each pass clipped to a rectangle that has lost
// a tenth of its remaining height from the bottom (Vertical) or of its remaining width from the
// right (Horizontal). Color1 stays along the bottom (right) edge; the colour nearest Color2
// covers the top (left) part.
//
// Writing Color1, Color2 or ColorStyle repaints the label at once; on a label without a parent
// the value is stored and the write then throws EInvalidOperation.
class TMColorLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(TColor Color1 READ Color1 WRITE setColor1)
    Q_PROPERTY(TColor Color2 READ Color2 WRITE setColor2)
    Q_PROPERTY(TColorStyle ColorStyle READ ColorStyle WRITE setColorStyle)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    // Redeclared so that a caption written through the property system refits the label too.
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    enum TColorStyle : quint8 { Horizontal = 0, Vertical = 1 };
    Q_ENUM(TColorStyle)

    explicit TMColorLabel(QWidget* parent = nullptr);

    TColor Color1() const { return FColor1; }
    void setColor1(TColor color);
    TColor Color2() const { return FColor2; }
    void setColor2(TColor color);
    TColorStyle ColorStyle() const { return FColorStyle; }
    void setColorStyle(TColorStyle style);

    // On (the default): the label fits itself to its caption whenever caption or font change.
    bool AutoSize() const { return FAutoSize; }
    void setAutoSize(bool autoSize);

    // Hides QLabel::setText so that a caption change refits the label.
    void setText(const QString& caption);

    // The caption's extent as one line in the label's font.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int CRed = 0;
    int CGreen = 0;
    int CBlue = 0;
    int incRed = 0;
    int incGreen = 0;
    int incBlue = 0;
    TColor FColor1 = clRed;
    TColor FColor2 = clWhite;
    TColorStyle FColorStyle = Horizontal;
    bool FAutoSize = true;

    void CalcSteps();
    void RedrawNow();
    void FitToCaption();
    QColor PassColor(int pass) const;
    void DrawCaption(QPainter& painter, const QColor& color, int right, int bottom) const;
};
