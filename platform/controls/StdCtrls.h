#pragma once
// The standard windowed controls: TEdit (one line), TMemo (lines of text), TCheckBox,
// TGroupBox (a captioned frame holding controls) and TPanel (a raised face holding controls).
//
// Memo texts separate lines with CR LF, as the window library's edit control does. A memo keeps
// its lines in a plain list; its Qt document is brought up to date only while the memo is
// showing, so a hidden memo holding a long list (a pool of numbers) costs no text layout.
// The list holds a pointer per line: removing a line moves the pointers on its shorter side,
// 8 bytes a line, where a list of strings would move 24 bytes for every line after it.

#include "platform/controls/Controls.h"

#include <QStringList>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class TMemo;

// One line of text without a length limit.
class TEdit : public TWinControl {
public:
    explicit TEdit(TWinControl* parent);
    QString Text() const override;
    void SetText(const QString& text) override;
    bool CanFocus() const override;

protected:
    void ColorChanged() override;

private:
    QLineEdit* Edit() const;
};

// The lines of a memo. Index out of range: reading gives an empty text, deleting does nothing.
class TStrings {
public:
    int Count() const;
    QString Strings(int index) const;
    QString operator[](int index) const { return Strings(index); }
    int Add(const QString& line); // a new last line; returns its index
    void Delete(int index);       // the lines after it move up by one
    void Clear();
    // All lines, each followed by CR LF.
    QString Text() const;
    void SetText(const QString& text);

private:
    friend class TMemo;
    explicit TStrings(TMemo* memo) : memo_(memo) {}
    TMemo* memo_;
};

// The lines of a memo, in order, each on the heap.
class MemoLines {
public:
    MemoLines() = default;
    MemoLines(const MemoLines&) = delete;
    MemoLines& operator=(const MemoLines&) = delete;
    ~MemoLines() { clear(); }

    qsizetype size() const { return lines_.size(); }
    bool isEmpty() const { return lines_.isEmpty(); }
    const QString& at(qsizetype i) const { return *lines_.at(i); }
    const QString& last() const { return *lines_.last(); }
    void append(const QString& line);
    void append(const QStringList& lines);
    void removeAt(qsizetype i);
    void removeLast() { removeAt(size() - 1); }
    void clear();
    // Replaces every line.
    void assign(const QStringList& lines);
    QString join(QStringView separator) const;

private:
    QList<QString*> lines_;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Several lines of text. Enter starts a new line; Tab moves the focus on, as in a dialog.
// Text is the whole content, lines separated by CR LF ("\r\n" alone is one empty line).
class TMemo : public TWinControl {
public:
    explicit TMemo(TWinControl* parent);
    ~TMemo() override;

    QString Text() const override;
    void SetText(const QString& text) override;
    void Clear() { SetText(QString()); }
    TStrings* Lines() { return &lines_; }
    const TStrings* Lines() const { return &lines_; }

    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle style);
    // Long lines wrap at the width unless there is a horizontal scroll bar.
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on);

    bool CanFocus() const override;

    // The widget's document is up to date (false while it waits for the memo to show).
    bool DocumentCurrentForTesting() const { return state_ != State::DocumentStale; }

protected:
    void ColorChanged() override;

private:
    friend class TStrings;
    friend class MemoWidget;
    enum class State { Same, ListStale, DocumentStale };
    QPlainTextEdit* Editor() const;
    // The list from the document after the user typed.
    void EnsureList() const;
    // After a change of the list: the document follows now when showing, else at the next show.
    void ListChanged();
    void UpdateDocument();
    void DocumentEdited();
    void ApplyWrapAndBars();

    TStrings lines_{this};
    // The text is the lines joined by CR LF, plus CR LF at the end when trailingBreak_.
    mutable MemoLines list_;
    mutable bool trailingBreak_ = false;
    mutable State state_ = State::Same;
    bool updating_ = false;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
};

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TWinControl* parent);
    bool Checked() const;
    void SetChecked(bool checked);
    bool CanFocus() const override;

protected:
    void TextChanged() override;

private:
    QCheckBox* Box() const;
};

// A frame with its caption at the top left. Child places are relative to the box's own corner;
// aligned children fill the inside of the frame, below the caption line.
class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TWinControl* parent);
    bool RoutesPointer() const override { return true; }
    bool CanFocus() const override { return false; }
    void AdjustClientRect(int& left, int& top, int& right, int& bottom) const override;

protected:
    void TextChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
};

// A raised face without a caption.
class TPanel : public TWinControl {
public:
    explicit TPanel(TWinControl* parent);
    bool RoutesPointer() const override { return true; }
    bool CanFocus() const override { return false; }

protected:
    void TextChanged() override {}
    void ColorChanged() override;
};
