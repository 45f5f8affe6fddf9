#pragma once
// Labels: TLabel (one line, sized to its text) and TRzLabel (wraps at its width, its height
// follows the text). Both draw "&" as the access-key marker: "&&" shows one "&", a single "&"
// underlines the next character. The size is recomputed at once whenever the text, the width
// or the font changes, so a height read right after setting a text is the new one.
// An empty text keeps the height of one line.

#include "platform/controls/Controls.h"

#include <memory>

namespace longtext {
struct Wrapped;
}

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TCustomLabel : public TGraphicControl {
public:
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool on);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);

    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                   std::int32_t height) override;
    void Paint(QPainter& painter) override;

    ~TCustomLabel() override;

protected:
    TCustomLabel(TWinControl* parent, bool wordWrap);
    void TextChanged() override;
    void FontChanged() override;
    void ParentRealigned() override;
    void AdjustSize();
    int TextFlags() const;

private:
    // A long wrapped text is laid out only down to where the parent ends: below the lowest line
    // that shows, its height is that of the lines laid out.
    int ShownLimit() const;
    bool NeedsDeeperLayout() const;
    const longtext::Wrapped* ShownWrapped(const QRect& area);

    std::unique_ptr<longtext::Wrapped> wrapped_;
    bool autoSize_ = true;
    bool transparent_ = false;
    bool wordWrap_;
    bool showAccelChar_ = true;
    bool adjusting_ = false;
    TAlignment alignment_ = taLeftJustify;
};

class TLabel : public TCustomLabel {
public:
    explicit TLabel(TWinControl* parent);
};

class TRzLabel : public TCustomLabel {
public:
    explicit TRzLabel(TWinControl* parent);
};
