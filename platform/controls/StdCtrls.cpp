#include "platform/controls/StdCtrls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextDocument>
#include <algorithm>
#include <limits>
#include <memory>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The face of an editable widget in the control's colour.
void ApplyBaseColor(QWidget* widget, TColor face) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Base, ColorToQColor(face));
    widget->setPalette(pal);
}

void ApplyFaceColor(QWidget* widget, TColor face) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, ColorToQColor(face));
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

bool IsBreak(QChar c) {
    return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator;
}

// Splits a text at its line breaks (CR LF; a lone CR or LF or a paragraph separator counts as
// one too, as the text view takes them). Every part is kept, the last one too.
QStringList SplitLines(const QString& text) {
    QStringList parts;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!IsBreak(c)) continue;
        parts.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    parts.append(text.mid(start));
    return parts;
}

} // namespace

// ---- TEdit -----------------------------------------------------------------------------------

TEdit::TEdit(TWinControl* parent) : TWinControl(parent, parent, new QLineEdit) {
    QLineEdit* edit = Edit();
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setFocusPolicy(Qt::StrongFocus);
    SetColor(clWindow);
}

QLineEdit* TEdit::Edit() const {
    return static_cast<QLineEdit*>(widget_.data());
}

QString TEdit::Text() const {
    return Edit() ? Edit()->text() : QString();
}

void TEdit::SetText(const QString& text) {
    if (Edit()) Edit()->setText(text);
}

bool TEdit::CanFocus() const {
    return TWinControl::CanFocus();
}

void TEdit::ColorChanged() {
    if (widget_) ApplyBaseColor(widget_, Color());
}

// ---- MemoLines ------------------------------------------------------------------------------

void MemoLines::append(const QString& line) {
    auto copy = std::make_unique<QString>(line);
    lines_.append(copy.get());
    copy.release();
}

void MemoLines::append(const QStringList& lines) {
    lines_.reserve(lines_.size() + lines.size());
    for (const QString& line : lines) append(line);
}

void MemoLines::removeAt(qsizetype i) {
    delete lines_.at(i);
    if (i < lines_.size() / 2) {
        // The lines before it move down by one and the list starts one later.
        QString** d = lines_.data();
        std::copy_backward(d, d + i, d + i + 1);
        lines_.removeFirst();
    } else {
        lines_.remove(i);
    }
}

void MemoLines::clear() {
    qDeleteAll(lines_);
    lines_.clear();
}

void MemoLines::assign(const QStringList& lines) {
    clear();
    append(lines);
}

QString MemoLines::join(QStringView separator) const {
    qsizetype total = 0;
    for (const QString* line : lines_) total += line->size() + separator.size();
    QString text;
    text.reserve(total);
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (i > 0) text += separator;
        text += *lines_.at(i);
    }
    return text;
}

// ---- TStrings --------------------------------------------------------------------------------

int TStrings::Count() const {
    memo_->EnsureList();
    return static_cast<int>(memo_->list_.size());
}

QString TStrings::Strings(int index) const {
    memo_->EnsureList();
    if (index < 0 || index >= memo_->list_.size()) return QString();
    return memo_->list_.at(index);
}

int TStrings::Add(const QString& line) {
    memo_->EnsureList();
    const int index = static_cast<int>(memo_->list_.size());
    // A memo that ends with a line break keeps ending with one; an empty memo starts to.
    if (memo_->list_.isEmpty()) memo_->trailingBreak_ = true;
    if (line.contains(u'\r') || line.contains(u'\n') || line.contains(QChar::ParagraphSeparator))
        memo_->list_.append(SplitLines(line));
    else
        memo_->list_.append(line);
    memo_->ListChanged();
    return index;
}

void TStrings::Delete(int index) {
    memo_->EnsureList();
    if (index < 0 || index >= memo_->list_.size()) return;
    memo_->list_.removeAt(index);
    if (memo_->list_.isEmpty()) memo_->trailingBreak_ = false;
    memo_->ListChanged();
}

void TStrings::Clear() {
    memo_->SetText(QString());
}

QString TStrings::Text() const {
    memo_->EnsureList();
    QString text = memo_->list_.join(kCrLf);
    if (!memo_->list_.isEmpty()) text += kCrLf;
    return text;
}

void TStrings::SetText(const QString& text) {
    memo_->SetText(text);
}

// ---- TMemo -----------------------------------------------------------------------------------

class MemoWidget : public QPlainTextEdit {
public:
    TMemo* memo = nullptr;

protected:
    void showEvent(QShowEvent* event) override {
        if (memo && memo->state_ == TMemo::State::DocumentStale) memo->UpdateDocument();
        QPlainTextEdit::showEvent(event);
    }
};

TMemo::TMemo(TWinControl* parent) : TWinControl(parent, parent, new MemoWidget) {
    auto* editor = static_cast<MemoWidget*>(widget_.data());
    editor->memo = this;
    // Tab moves the focus on instead of typing a tab character.
    editor->setTabChangesFocus(true);
    editor->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(editor->document(), &QTextDocument::contentsChanged, editor,
                     [this] { DocumentEdited(); });
    SetColor(clWindow);
    ApplyWrapAndBars();
}

TMemo::~TMemo() {
    if (auto* editor = static_cast<MemoWidget*>(widget_.data())) {
        editor->memo = nullptr;
        QObject::disconnect(editor->document(), nullptr, editor, nullptr);
    }
}

QPlainTextEdit* TMemo::Editor() const {
    return static_cast<QPlainTextEdit*>(widget_.data());
}

QString TMemo::Text() const {
    EnsureList();
    QString text = list_.join(kCrLf);
    if (trailingBreak_) text += kCrLf;
    return text;
}

void TMemo::SetText(const QString& text) {
    list_.assign(SplitLines(text));
    // The part after the last break is the last line; none when the text ends with a break.
    trailingBreak_ = list_.size() > 1 && list_.last().isEmpty();
    if (list_.last().isEmpty()) list_.removeLast();
    state_ = State::Same;
    ListChanged();
}

void TMemo::EnsureList() const {
    if (state_ != State::ListStale) return;
    QPlainTextEdit* editor = Editor();
    QString raw = editor ? editor->document()->toRawText() : QString();
    // Each block of the document is one line; the separator between them is a line break.
    list_.assign(raw.split(QChar::ParagraphSeparator));
    trailingBreak_ = list_.size() > 1 && list_.last().isEmpty();
    if (list_.last().isEmpty()) list_.removeLast();
    state_ = State::Same;
}

void TMemo::ListChanged() {
    QPlainTextEdit* editor = Editor();
    if (editor && editor->isVisible())
        UpdateDocument();
    else
        state_ = State::DocumentStale;
}

void TMemo::UpdateDocument() {
    QPlainTextEdit* editor = Editor();
    if (!editor) return;
    QString plain = list_.join(u"\n");
    if (trailingBreak_) plain += u'\n';
    updating_ = true;
    editor->setPlainText(plain);
    updating_ = false;
    state_ = State::Same;
}

void TMemo::DocumentEdited() {
    if (updating_) return;
    state_ = State::ListStale;
}

void TMemo::SetScrollBars(TScrollStyle style) {
    scrollBars_ = style;
    ApplyWrapAndBars();
}

void TMemo::SetWordWrap(bool on) {
    wordWrap_ = on;
    ApplyWrapAndBars();
}

void TMemo::ApplyWrapAndBars() {
    QPlainTextEdit* editor = Editor();
    if (!editor) return;
    const bool horizontal = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
    const bool vertical = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
    editor->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    editor->setLineWrapMode(wordWrap_ && !horizontal ? QPlainTextEdit::WidgetWidth
                                                     : QPlainTextEdit::NoWrap);
}

bool TMemo::CanFocus() const {
    return TWinControl::CanFocus();
}

void TMemo::ColorChanged() {
    if (widget_) ApplyBaseColor(widget_, Color());
}

// ---- TCheckBox -------------------------------------------------------------------------------

TCheckBox::TCheckBox(TWinControl* parent) : TWinControl(parent, parent, new QCheckBox) {
    Box()->setFocusPolicy(Qt::StrongFocus);
}

QCheckBox* TCheckBox::Box() const {
    return static_cast<QCheckBox*>(widget_.data());
}

bool TCheckBox::Checked() const {
    return Box() && Box()->isChecked();
}

void TCheckBox::SetChecked(bool checked) {
    if (Box()) Box()->setChecked(checked);
}

bool TCheckBox::CanFocus() const {
    return TWinControl::CanFocus();
}

void TCheckBox::TextChanged() {
    if (Box()) Box()->setText(Text());
}

// ---- TGroupBox -------------------------------------------------------------------------------

namespace {
// Drawn as the window library draws a group box: the face flat in the box's colour; an etched
// frame, a shadow line with a highlight line one pixel right of and below it, whose top edge
// runs through the middle of the caption line; the caption 8 pixels in, on the face colour
// over the frame. The children keep their own places; the inside starts below the caption.
class GroupBoxWidget : public QGroupBox {
public:
    explicit GroupBoxWidget(TGroupBox* box) : box_(box) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!TControl::IsAlive(box_)) return;
        QPainter p(this);
        const QFont font = box_->Font()->ToQFont();
        const QFontMetrics metrics(font);
        const int h = metrics.height();
        const int top = h / 2 - 1;
        // Inclusive corners of the shadow line; the highlight lies one pixel right and down.
        const QRect shadow(QPoint(0, top), QPoint(width() - 2, height() - 2));
        Frame(p, shadow.translated(1, 1), ColorToQColor(clBtnHighlight));
        Frame(p, shadow, ColorToQColor(clBtnShadow));
        const QString text = box_->Text();
        if (text.isEmpty()) return;
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic |
                          Qt::TextIncludeTrailingSpaces;
        const QRect caption = metrics.boundingRect(QRect(8, 0, 0, h), flags, text);
        p.fillRect(QRect(8, 0, caption.width(), h), ColorToQColor(box_->Color()));
        p.setFont(font);
        p.setPen(box_->Enabled() ? box_->Font()->ToQColor() : ColorToQColor(clGrayText));
        p.drawText(QRect(8, 0, caption.width(), h), flags, text);
    }

private:
    static void Frame(QPainter& p, const QRect& r, const QColor& c) {
        if (r.width() <= 0 || r.height() <= 0) return;
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
    }

    TGroupBox* box_;
};
} // namespace

TGroupBox::TGroupBox(TWinControl* parent) : TWinControl(parent, parent, new GroupBoxWidget(this)) {
    widget_->setFocusPolicy(Qt::NoFocus);
    ColorChanged();
}

void TGroupBox::TextChanged() {
    if (auto* box = static_cast<QGroupBox*>(widget_.data())) box->setTitle(Text());
}

void TGroupBox::FontChanged() {
    TWinControl::FontChanged();
    Realign(); // the caption line's height moved the inside
}

void TGroupBox::AdjustClientRect(int& left, int& top, int& right, int& bottom) const {
    // Inside the frame, below the caption line.
    const int textHeight = QFontMetrics(Font()->ToQFont()).height();
    left += 2;
    top += textHeight + 2;
    right -= 2;
    bottom -= 2;
}

void TGroupBox::ColorChanged() {
    if (widget_) ApplyFaceColor(widget_, Color());
}

// ---- TPanel ----------------------------------------------------------------------------------

namespace {
// A face in the panel's colour with a one-pixel raised bevel.
class PanelWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        if (r.width() < 2 || r.height() < 2) return;
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    }
};
} // namespace

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, parent, new PanelWidget) {
    widget_->setFocusPolicy(Qt::NoFocus);
    ColorChanged();
}

void TPanel::ColorChanged() {
    if (widget_) ApplyFaceColor(widget_, Color());
}
