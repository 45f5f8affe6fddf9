#pragma once
// TPopupMenu and TMenuItem. Captions are shown as written (no automatic access keys); a caption
// "-" is a separator. The menu opens at a screen point and runs its own loop (timers go on);
// an item is chosen with the left or the right button; Escape or a click outside closes it
// without a command. The chosen item's OnClick runs after the menu has closed.

#include "platform/controls/Controls.h"

#include <vector>

class QMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption) { caption_ = caption; }
    bool IsLine() const { return caption_ == QStringLiteral("-"); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    bool Visible() const { return visible_; }
    void SetVisible(bool on) { visible_ = on; }

    // Sub-items (a menu item may hold others).
    void Add(TMenuItem* item);
    const std::vector<TMenuItem*>& Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }

    void Click(); // runs OnClick through the dispatch helper
    TNotifyEvent OnClick;

private:
    QString caption_;
    bool enabled_ = true;
    bool visible_ = true;
    std::vector<TMenuItem*> items_;
    TMenuItem* parentItem_ = nullptr;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    TMenuItem* Items() { return &root_; }
    void Add(TMenuItem* item) { root_.Add(item); }

    // Opens at (X, Y) on the screen and returns when it has closed (after the chosen item's
    // OnClick). PopupComponent is the control it was opened on.
    void Popup(int X, int Y);
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* c) { popupComponent_ = c; }
    // The open menu's widget while Popup runs (tests drive it); null otherwise.
    QMenu* ActiveMenu() const { return active_; }

    TNotifyEvent OnPopup;

private:
    TMenuItem root_;
    TComponent* popupComponent_ = nullptr;
    QMenu* active_ = nullptr;
};

// "&" shown as written in a QMenu caption.
QString MenuCaptionForQt(const QString& caption);
