#pragma once
// A drawing surface handed to owner-draw handlers: a brush, a font and the painter of the paint
// in progress, with the one text function the programs draw with, DrawTextA.

#include "platform/controls/Controls.h"

#include <QString>
#include <functional>

class QPainter;

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

class TBrush {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }

private:
    TColor color_ = clWindow;
};

class TCanvas;
using HDC = TCanvas*;

// Text drawn through DrawTextA, as handed to Qt: for tests that check what was drawn.
struct TDrawnText {
    QString text;    // the text as given
    TRect rect;      // the rectangle it was drawn into
    unsigned format; // the DT_ flags
    int qtFlags;     // the Qt alignment and text flags it was drawn with
    QColor color;    // the font colour
};

class TCanvas {
public:
    TBrush* Brush() { return &brush_; }
    TFont* Font() { return &font_; }
    HDC Handle() { return this; }

    // Fills the rectangle (right and bottom edge excluded) with the brush colour.
    void FillRect(const TRect& rect);

    // The painter of the paint in progress; null outside a paint.
    QPainter* Painter() const { return painter_; }
    void BeginPaint(QPainter* painter) { painter_ = painter; }
    void EndPaint() { painter_ = nullptr; }

    // Test seam: sees every DrawTextA on this canvas.
    std::function<void(const TDrawnText&)> OnTextDrawn;

private:
    friend int DrawTextA(HDC, const QString&, int, TRect*, unsigned);
    TBrush brush_;
    TFont font_;
    QPainter* painter_ = nullptr;
};

constexpr unsigned DT_TOP = 0x0000;
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_BOTTOM = 0x0008;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_NOCLIP = 0x0100;
constexpr unsigned DT_NOPREFIX = 0x0800;

// The Qt flags the DT_ flags stand for: alignment, single line, "&" as access-key marker unless
// DT_NOPREFIX. Vertical alignment applies to single-line text only, as in the window library.
int DrawTextQtFlags(unsigned format);

// Draws text (count characters of it, or all when count < 0) into rect on the canvas, in the
// canvas font and font colour, with a transparent background; clipped to rect unless
// DT_NOCLIP. Returns the height of the text drawn, 0 when nothing could be drawn.
int DrawTextA(HDC dc, const QString& text, int count, TRect* rect, unsigned format);
