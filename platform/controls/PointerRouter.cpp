/*
 * Filters the container widget's mouse, context-menu and tooltip events and turns them into calls
 * on the controls inside it. HitTest picks the target, and captured_ holds it while the left
 * button is down. clickCandidate_ remembers the control under a single left press, so Release can
 * tell a click from a press that ended elsewhere. The mouse handlers return true, so Qt's default
 * handling never sees these events. After DblClick and Click the target is checked with IsAlive,
 * because a handler may destroy it.
 */
#include "platform/controls/PointerRouter.h"

#include "platform/controls/Controls.h"
#include "platform/controls/Menus.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace {

// Only left, right and middle map to a TMouseButton; callers swallow events for any other button
// without reaching a control.
bool ButtonOf(Qt::MouseButton b, TMouseButton& out) {
    switch (b) {
    case Qt::LeftButton:
        out = mbLeft;
        return true;
    case Qt::RightButton:
        out = mbRight;
        return true;
    case Qt::MiddleButton:
        out = mbMiddle;
        return true;
    default:
        return false;
    }
}

} // namespace

// Mouse tracking lets moves with no button pressed arrive, which the cursor updates and MouseMove
// rely on.
PointerRouter::PointerRouter(TWinControl* container) : container_(container) {
    QWidget* w = container_->Widget();
    w->setMouseTracking(true);
    w->installEventFilter(this);
}

PointerRouter::~PointerRouter() {
    if (QWidget* w = container_->Widget()) w->removeEventFilter(this);
}

// Returns null outside the widget's rectangle or over a windowed child, and the container itself
// when no child is under pos.
TControl* PointerRouter::HitTest(QPoint pos) const {
    QWidget* w = container_->Widget();
    if (!w || !w->rect().contains(pos)) return nullptr;
    TControl* hit = container_->ControlAtPos(pos.x(), pos.y());
    if (!hit) return container_;
    // A windowed child gets its own events from Qt; under Qt's grab it gets nothing from here.
    return hit->IsWindowed() ? nullptr : hit;
}

QPoint PointerRouter::ToControl(TControl* target, QPoint pos) const {
    if (target == container_) return pos;
    // The subtraction is done in 64 bits, so it cannot overflow int before narrowing. For example,
    // pos (50, 30) on a control at Left 40, Top 10 gives (10, 20).
    const auto x = static_cast<std::int32_t>(static_cast<std::int64_t>(pos.x()) - target->Left());
    const auto y = static_cast<std::int32_t>(static_cast<std::int64_t>(pos.y()) - target->Top());
    return QPoint(x, y);
}

void PointerRouter::UpdateCursor(TControl* target) {
    QWidget* w = container_->Widget();
    if (!w) return;
    const TControl* source = target ? target : container_;
    // When both cursors are crDefault the widget's own cursor is unset rather than set, so it
    // inherits its parent's.
    if (source->Cursor() == crDefault && container_->Cursor() == crDefault) {
        if (w->testAttribute(Qt::WA_SetCursor)) w->unsetCursor();
        return;
    }
    // A control left at crDefault shows the container's cursor; otherwise it shows its own.
    const QCursor cursor =
        source->Cursor() == crDefault ? container_->QtCursor() : source->QtCursor();
    // setCursor runs only when no cursor is set or the shape differs, so repeated moves over one
    // control do not reset it.
    if (!w->testAttribute(Qt::WA_SetCursor) || w->cursor().shape() != cursor.shape())
        w->setCursor(cursor);
}

bool PointerRouter::Press(QMouseEvent* e, bool doubleClick) {
    TMouseButton button;
    if (!ButtonOf(e->button(), button)) return true;
    const QPoint pos = e->position().toPoint();
    // While a control holds the capture, every press goes to it wherever the pointer is.
    TControl* target = captured_ ? captured_ : HitTest(pos);
    if (!target) return true;
    if (button == mbLeft) {
        // Only the left button captures and starts a click. A double-click press captures but
        // clears the candidate, so its release gives no Click.
        captured_ = target;
        clickCandidate_ = doubleClick ? nullptr : target;
    }
    const QPoint pt = ToControl(target, pos);
    const TShiftState shift = ShiftStateFrom(e->modifiers(), e->buttons(), doubleClick);
    if (doubleClick && button == mbLeft) {
        target->DblClick();
        // DblClick may destroy the target; MouseDown is then skipped.
        if (!TControl::IsAlive(target)) return true;
    }
    target->MouseDown(button, shift, pt.x(), pt.y());
    return true;
}

bool PointerRouter::Move(QMouseEvent* e) {
    // The capture lasts while the left button is down; a box that took the release ends it.
    if (captured_ && !(e->buttons() & Qt::LeftButton)) captured_ = nullptr;
    const QPoint pos = e->position().toPoint();
    TControl* target = captured_ ? captured_ : HitTest(pos);
    // During a drag the cursor follows the captured control, not whatever lies under the pointer.
    UpdateCursor(target);
    if (!target) return true;
    const QPoint pt = ToControl(target, pos);
    target->MouseMove(ShiftStateFrom(e->modifiers(), e->buttons()), pt.x(), pt.y());
    return true;
}

bool PointerRouter::Release(QMouseEvent* e) {
    TMouseButton button;
    if (!ButtonOf(e->button(), button)) return true;
    const QPoint pos = e->position().toPoint();
    TControl* target = captured_ ? captured_ : HitTest(pos);
    // Read before the left release clears it below.
    TControl* candidate = clickCandidate_;
    if (button == mbLeft) {
        captured_ = nullptr;
        clickCandidate_ = nullptr;
    }
    if (target) {
        const QPoint pt = ToControl(target, pos);
        const TShiftState shift = ShiftStateFrom(e->modifiers(), e->buttons());
        // A click is a left press and release over the same control; Click runs before MouseUp.
        if (button == mbLeft && candidate == target && pt.x() >= 0 && pt.y() >= 0 &&
            pt.x() < target->Width() && pt.y() < target->Height()) {
            // The release must also land inside the target's bounds. With Width 80, a release at x
            // 85 fails pt.x() < Width(), so a press dragged off the control gives MouseUp but no
            // Click.
            target->Click();
            if (!TControl::IsAlive(target)) return true;
        }
        target->MouseUp(button, shift, pt.x(), pt.y());
    }
    if (button == mbRight) {
        // The context menu opens at the release, over whatever lies under the pointer then.
        TControl* under = HitTest(pos);
        if (under) OpenPopup(under, e->globalPosition().toPoint());
    }
    return true;
}

void PointerRouter::OpenPopup(TControl* target, QPoint globalPos) {
    // Walks up Parent() to the nearest control with a PopupMenu; PopupComponent still records the
    // control that was hit, not the one that carries the menu.
    TControl* carrier = target;
    while (carrier && !carrier->PopupMenu()) carrier = carrier->Parent();
    if (!carrier) return;
    TPopupMenu* menu = carrier->PopupMenu();
    menu->SetPopupComponent(target);
    menu->Popup(globalPos.x(), globalPos.y());
}

bool PointerRouter::eventFilter(QObject* watched, QEvent* event) {
    // Events for any other watched object pass through untouched.
    if (watched != container_->Widget()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return Press(static_cast<QMouseEvent*>(event), false);
    case QEvent::MouseButtonDblClick:
        return Press(static_cast<QMouseEvent*>(event), true);
    case QEvent::MouseMove:
        return Move(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return Release(static_cast<QMouseEvent*>(event));
    case QEvent::ContextMenu:
        // Qt sends it at the press on this platform; the menu opens at the release instead.
        event->accept();
        return true;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        TControl* target = HitTest(help->pos());
        // A tip shows only for a control with ShowHint set and a non-empty Hint; otherwise any tip
        // already showing is hidden.
        if (target && target->ShowHint() && !target->Hint().isEmpty()) {
            QRect area(0, 0, container_->Widget()->width(), container_->Widget()->height());
            // showText keeps the tip while the pointer stays in this area. For a child it is that
            // child's widget geometry when it has a widget, else the whole container.
            if (target != container_) area = target->Widget() ? target->Widget()->geometry() : area;
            QToolTip::showText(help->globalPos(), target->Hint(), container_->Widget(), area);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    default:
        return false;
    }
}
