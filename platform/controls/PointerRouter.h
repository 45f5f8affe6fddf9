#pragma once
// Routing of pointer events at a windowed container, the window library's way: the topmost
// visible control in the control order under the pointer gets each press, move and release,
// in its own coordinates; a left press captures the pointer for its control until the left
// button comes up; other buttons capture nothing; moves without a button arrive too. The
// container's own events go to the container when no child is hit. A right release opens the
// PopupMenu of the control under the pointer (or of its nearest parent that has one) at the
// pointer. The router also shows the hit control's cursor and hint.

#include <QObject>
#include <QPoint>
#include <QPointer>

class TControl;
class TWinControl;
class QMouseEvent;

class PointerRouter : public QObject {
public:
    explicit PointerRouter(TWinControl* container);
    ~PointerRouter() override;

    TControl* Captured() const { return captured_; }
    void ReleaseCapture() { captured_ = nullptr; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TControl* HitTest(QPoint pos) const;
    bool Press(QMouseEvent* e, bool doubleClick);
    bool Move(QMouseEvent* e);
    bool Release(QMouseEvent* e);
    void UpdateCursor(TControl* target);
    void OpenPopup(TControl* target, QPoint globalPos);
    QPoint ToControl(TControl* target, QPoint pos) const;

    TWinControl* container_;
    TControl* captured_ = nullptr;
    TControl* clickCandidate_ = nullptr;
};
