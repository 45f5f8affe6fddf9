/*
 * Builds a Qt menu from a tree of TMenuItem objects each time the popup opens, then maps the
 * chosen action back to its item. Items keep a list of children and a pointer to their parent; Add
 * and the destructor keep both sides consistent, so deleting either end unlinks it. Popup first
 * runs OnPopup through Dispatch, then builds a temporary QMenu and runs it modally. Only after the
 * menu has closed does it click the chosen item, and only if that item is still in the tree.
 */
#include "platform/controls/Menus.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <map>

// Doubling each ampersand makes Qt show it literally instead of taking the next character as an
// access key: "A&B" becomes "A&&B".
QString MenuCaptionForQt(const QString& caption) {
    QString text = caption;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
    // Children outlive this item as orphans; clearing their back pointer keeps their own
    // destructors from touching this item's freed list.
    for (TMenuItem* child : items_) child->parentItem_ = nullptr;
    if (parentItem_) {
        auto& list = parentItem_->items_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TMenuItem::Add(TMenuItem* item) {
    // Adding an item to the parent it already has does nothing, so no item appears twice in one
    // list; an item from another parent is moved, not shared.
    if (!item || item->parentItem_ == this) return;
    if (item->parentItem_) {
        auto& list = item->parentItem_->items_;
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }
    item->parentItem_ = this;
    items_.push_back(item);
}

void TMenuItem::Click() {
    if (TNotifyEvent handler = OnClick) Dispatch([&] { handler(this); });
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), root_(nullptr) {}

TPopupMenu::~TPopupMenu() = default;

namespace {

// Recursively mirrors the visible items. Hidden items and their subtrees are skipped, a "-"
// caption becomes a separator, and an item with children becomes a submenu whose own OnClick
// cannot be chosen. Each leaf's action is recorded in actions for the lookup after exec.
void Build(QMenu* menu, const TMenuItem* parent, std::map<QAction*, TMenuItem*>& actions) {
    for (TMenuItem* item : parent->Items()) {
        if (!item->Visible()) continue;
        if (item->IsLine()) {
            menu->addSeparator();
            continue;
        }
        if (item->Count() > 0) {
            QMenu* sub = menu->addMenu(MenuCaptionForQt(item->Caption()));
            sub->setEnabled(item->Enabled());
            Build(sub, item, actions);
            continue;
        }
        QAction* action = menu->addAction(MenuCaptionForQt(item->Caption()));
        action->setEnabled(item->Enabled());
        actions[action] = item;
    }
}

} // namespace

void TPopupMenu::Popup(int X, int Y) {
    // When Dispatch returns false the menu does not open.
    if (TNotifyEvent handler = OnPopup)
        if (!Dispatch([&] { handler(this); })) return;
    QMenu menu;
    std::map<QAction*, TMenuItem*> actions;
    Build(&menu, &root_, actions);
    // A tree with no visible items opens nothing.
    if (menu.isEmpty()) return;
    // active_ points at a stack object, so it is cleared as soon as exec returns.
    active_ = &menu;
    QAction* chosen = menu.exec(QPoint(X, Y));
    active_ = nullptr;
    if (!chosen) return;
    auto it = actions.find(chosen);
    if (it == actions.end()) return;
    // The item may have gone while the menu was open.
    std::vector<TMenuItem*> stack{&root_};
    // Depth-first search from the root; the stored pointer is clicked only once it is found again
    // in the live tree.
    while (!stack.empty()) {
        TMenuItem* m = stack.back();
        stack.pop_back();
        for (TMenuItem* child : m->Items()) {
            if (child == it->second) {
                child->Click();
                return;
            }
            stack.push_back(child);
        }
    }
}
