/*
 * Shows a query's records in a QTableView whose model holds only row and column counts. Every cell
 * is painted by PaintCell from the dataset, through a TCanvas on which an OnDrawColumnCell handler
 * can draw over the grid's own text. The current record is the dataset's RecNo: presses and keys
 * move the dataset rather than Qt's cursor, and the dataset's events come back through the
 * listener to DataChanged and SyncRows, which resize the model and scroll to keep the current row
 * in view. Column settings live in TColumn and ColumnsChanged pushes them to the title header;
 * widths dragged in that header flow back through the sectionResized connection.
 */
#include "platform/controls/dbgrid/DBGrids.h"

#include "platform/app/Application.h"
#include "platform/controls/LongText.h"

#include <QAbstractTableModel>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace dbgrid_detail {

// Rows and columns only: every cell is painted by the grid from the dataset, so the model holds
// no data and reading it can never fail.
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(TDBGrid* grid) : grid_(grid) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: no index has children.
        return parent.isValid() ? 0 : shown_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : grid_->Columns().Count();
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::DisplayRole && section >= 0 && section < grid_->Columns().Count())
            return grid_->columns_.columns_[size_t(section)]->TitleCaption();
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    // Rows are announced to the view as inserted or removed at the end. From 1 to 5 rows inserts
    // rows 1 to 4; from 5 to 2 removes rows 2 to 4.
    void SetRowCount(int n) {
        if (n > shown_) {
            beginInsertRows({}, shown_, n - 1);
            shown_ = n;
            endInsertRows();
        } else if (n < shown_) {
            beginRemoveRows({}, n, shown_ - 1);
            shown_ = n;
            endRemoveRows();
        }
    }
    // Columns are only ever appended, at logical index equal to the old count.
    void ColumnAdded(int logical) {
        beginInsertColumns({}, logical, logical);
        endInsertColumns();
    }
    void TitlesChanged() {
        if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }

private:
    TDBGrid* grid_;
    // One row from the start, matching ShownRowCount's minimum of one blank row.
    int shown_ = 1;
};

class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(TDBGrid* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // option.rect is in viewport coordinates; PaintCell moves it into the grid's own.
        grid_->PaintCell(*painter, option.rect, index.row(), index.column());
    }
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        // No editor is ever made, so cells cannot be edited in place.
        return nullptr;
    }

private:
    TDBGrid* grid_;
};

// The indicator column: marks the current record; a press on a row makes it current.
class IndicatorHeader : public QHeaderView {
public:
    IndicatorHeader(TDBGrid* grid, QWidget* parent)
        : QHeaderView(Qt::Vertical, parent), grid_(grid) {
        // Every row keeps the default section size set by ApplyFonts.
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Button));
        painter->setPen(palette().color(QPalette::Light));
        painter->drawLine(rect.topLeft(), rect.topRight());
        painter->drawLine(rect.topLeft(), rect.bottomLeft());
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->drawLine(rect.topRight(), rect.bottomRight());
        // CurrentRow is -1 without records, so no row gets the arrow.
        if (logicalIndex == grid_->CurrentRow()) {
            // A small black triangle pointing at the row.
            const int h = std::min(rect.height() - 4, 8);
            const int w = h / 2 + 1;
            const int x = rect.left() + (rect.width() - w) / 2;
            const int y = rect.top() + (rect.height() - h) / 2;
            QPainterPath arrow;
            arrow.moveTo(x, y);
            arrow.lineTo(x + w, y + h / 2.0);
            arrow.lineTo(x, y + h);
            arrow.closeSubpath();
            // Without antialiasing the small triangle keeps sharp edges.
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->fillPath(arrow, Qt::black);
        }
        painter->restore();
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A press below the last row gives -1 and is ignored.
        const int row = logicalIndexAt(e->position().toPoint());
        Dispatch([&] {
            if (row >= 0) grid_->IndicatorMouseDown(row);
        });
    }
    // A double click acts as one more press.
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
    // Moves and releases do nothing here, so the header's own handling of them never runs.
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}

private:
    TDBGrid* grid_;
};

class GridView : public QTableView {
public:
    explicit GridView(TDBGrid* grid) : grid_(grid) {
        // No editing, no selection and no Tab between cells: Tab leaves the grid, and the current
        // record is shown by PaintCell, not by Qt's selection.
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::NoSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setTabKeyNavigation(false);
        setCornerButtonEnabled(false);
        setWordWrap(false);
        setShowGrid(true);
        setAutoScroll(false);
        // Per-item vertical scrolling makes the scroll bar's value a row index, which AlignTopRow
        // and SyncRows both rely on.
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setFocusPolicy(Qt::StrongFocus);
        setContextMenuPolicy(Qt::NoContextMenu);
    }

    // The scroll range follows the row count at once; Qt would update it only at its next
    // layout, after a scroll to a new last row had been cut short by the old range.
    void UpdateScrollRange() { updateGeometries(); }

protected:
    // The grid scrolls by whole rows: the scroll bar's value is the top row, shown whole under
    // the titles, also at the end of the range, where Qt would align the last row with the
    // bottom edge and cut the top row.
    void updateGeometries() override {
        // The base class lays out first; the row offset is corrected after it.
        QTableView::updateGeometries();
        AlignTopRow();
    }
    void scrollContentsBy(int dx, int dy) override {
        QTableView::scrollContentsBy(dx, dy);
        if (dy) AlignTopRow();
    }
    // A grid made lower keeps the current row in view.
    void resizeEvent(QResizeEvent* e) override {
        QTableView::resizeEvent(e);
        // Only a change of height can push the current row out of view.
        if (e->size().height() != e->oldSize().height()) grid_->SyncRows(true);
    }
    void mousePressEvent(QMouseEvent* e) override { Press(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Press(e); }
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QModelIndex index = indexAt(e->position().toPoint());
        const TMouseButton button = ButtonOf(e->button());
        // The release position is passed on; CellMouseUp pairs it with the press to decide on a
        // click.
        Dispatch([&] { grid_->CellMouseUp(button, index.row(), index.column(), index.isValid()); });
    }
    void keyPressEvent(QKeyEvent* e) override {
        const int key = e->key();
        const Qt::KeyboardModifiers mods = e->modifiers();
        Dispatch([&] { grid_->KeyDown(key, mods); });
    }
    void keyReleaseEvent(QKeyEvent*) override {}
    void focusInEvent(QFocusEvent* e) override {
        QTableView::focusInEvent(e);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QTableView::focusOutEvent(e);
        viewport()->update();
    }
    // The grid moves by records, never by Qt's own cursor movement or keyboard search.
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return {}; }
    void keyboardSearch(const QString&) override {}

private:
    static TMouseButton ButtonOf(Qt::MouseButton b) {
        // Any button other than right or middle is taken as left.
        return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
    }
    void Press(QMouseEvent* e) {
        const QModelIndex index = indexAt(e->position().toPoint());
        const TMouseButton button = ButtonOf(e->button());
        // Presses of other buttons, such as side buttons, are ignored before anything moves.
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton &&
            e->button() != Qt::MiddleButton)
            return;
        Dispatch([&] { grid_->CellMouseDown(button, index.row(), index.isValid()); });
    }

    void AlignTopRow() {
        QHeaderView* rows = verticalHeader();
        // The offset is the pixel position of the top row: with 20-pixel rows and a scroll value
        // of 3 it is 60. An empty header gives 0.
        const int top = rows->count() > 0 ? rows->sectionPosition(verticalScrollBar()->value()) : 0;
        // An unchanged offset needs no repaint.
        if (rows->offset() == top) return;
        rows->setOffset(top);
        viewport()->update();
    }

    TDBGrid* grid_;
};

} // namespace dbgrid_detail

using namespace dbgrid_detail;

// ---- columns ---------------------------------------------------------------------------------

const QString& TColumnField::FieldName() const {
    return column_->fieldName_;
}

// A closed query or an unknown field name gives ftMemo.
TFieldType TColumnField::DataType() const {
    TADOQuery* q = column_->grid_->DataSet();
    const int fi = q && q->Active() ? q->FieldIndex(column_->fieldName_) : -1;
    return fi >= 0 ? q->Fields(fi)->DataType() : ftMemo;
}

QString TColumnField::AsString() const {
    const TDBGrid* g = column_->grid_;
    TADOQuery* q = g->DataSet();
    // While a blank row is painted, every field reads as empty.
    if (!q || !q->Active() || g->paintingBlank_) return {};
    const int fi = q->FieldIndex(column_->fieldName_);
    // During a paint the row being painted is read, otherwise the current record: RecNo 3 reads
    // row 2.
    const int row = g->paintingRow_ >= 0 ? g->paintingRow_ : q->RecNo() - 1;
    if (fi < 0 || row < 0 || row >= q->RowCount()) return {};
    return g->CellText(*q, row, fi);
}

QString TColumnField::DisplayText() const {
    // Memo fields show a placeholder, never their text: "(Memo)" when empty, "(MEMO)" otherwise.
    if (DataType() == ftMemo)
        return AsString().isEmpty() ? QStringLiteral("(Memo)") : QStringLiteral("(MEMO)");
    return AsString();
}

void TColumn::SetFieldName(const QString& name) {
    fieldName_ = name;
    grid_->ColumnsChanged();
}

void TColumn::SetTitleCaption(const QString& caption) {
    // A null caption is stored as an empty, non-null string.
    title_ = caption.isNull() ? QStringLiteral("") : caption;
    grid_->ColumnsChanged();
}

void TColumn::SetWidth(int width) {
    // Negative widths become 0.
    width_ = std::max(width, 0);
    grid_->ColumnsChanged();
}

// The column's place on screen, which changes when the user drags titles.
int TColumn::Index() const {
    return grid_->view_->horizontalHeader()->visualIndex(logical_);
}

TColumnField* TColumn::Field() {
    TADOQuery* q = grid_->DataSet();
    // Null when the field is missing from the open query; PaintCell then draws no text of its own.
    if (!q || !q->Active() || q->FieldIndex(fieldName_) < 0) return nullptr;
    return &field_;
}

TColumn* TDBGridColumns::Items(int i) const {
    if (i < 0 || i >= Count()) return nullptr;
    // Items counts by visual position: after logical column 2 is dragged to the front, Items(0)
    // returns it.
    const int logical = grid_->view_->horizontalHeader()->logicalIndex(i);
    return logical >= 0 ? columns_[size_t(logical)].get() : nullptr;
}

TColumn* TDBGridColumns::Add() {
    const int logical = Count();
    columns_.push_back(std::unique_ptr<TColumn>(new TColumn(grid_, logical)));
    // The view gets the column before ColumnsChanged sets its width.
    grid_->model_->ColumnAdded(logical);
    grid_->ColumnsChanged();
    return columns_.back().get();
}

// ---- the grid --------------------------------------------------------------------------------

TDBGrid::TDBGrid(TWinControl* parent)
    : TWinControl(parent, parent, new GridView(this)), view_(static_cast<GridView*>(Widget())),
      model_(nullptr), columns_(this) {
    model_ = new GridModel(this);
    // Parented to the view, so Qt deletes the model with it.
    model_->setParent(view_);
    view_->setVerticalHeader(new IndicatorHeader(this, view_));
    view_->setModel(model_);
    view_->setItemDelegate(new CellDelegate(this, view_));
    QHeaderView* titles = view_->horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    // A minimum of 1 lets a column of width 0 show as its 1-pixel grid line.
    titles->setMinimumSectionSize(1);
    // The header's size includes the grid line that ColumnsChanged adds, so 1 is taken off: a drag
    // to 81 pixels stores 80. The width is written directly, without ColumnsChanged setting the
    // header again in the middle of its resize.
    resizeConnection_ = QObject::connect(
        titles, &QHeaderView::sectionResized, view_, [this](int logical, int, int size) {
            if (logical >= 0 && logical < columns_.Count())
                columns_.columns_[size_t(logical)]->width_ = std::max(size - 1, 0);
        });
    SetColor(clWindow);
    ApplyFonts();
}

TDBGrid::~TDBGrid() {
    // Removes the listener so the data source no longer calls into this grid.
    SetDataSource(nullptr);
    // The view outlives the grid a little (the base class hides and deletes it), and hiding it
    // may still lay out its headers: leave it nothing that reaches back into the grid.
    QObject::disconnect(resizeConnection_);
    view_->setModel(nullptr);
}

void TDBGrid::SetDataSource(TDataSource* source) {
    // Cached texts belong to the old dataset.
    for (LongCell& c : longCells_) c = LongCell();
    if (dataSource_ && listener_) dataSource_->RemoveListener(listener_);
    // 0 means no listener is registered.
    listener_ = 0;
    dataSource_ = source;
    if (dataSource_)
        listener_ = dataSource_->AddListener(
            [this](TDataEvent event, int row) { DataChanged(event, row); });
    SyncRows(true);
}

bool TDBGrid::CanFocus() const {
    return TWinControl::CanFocus();
}

void TDBGrid::FontChanged() {
    TWinControl::FontChanged();
    ApplyFonts();
}

// Row height and title height both follow the font; the indicator column stays 12 pixels wide.
void TDBGrid::ApplyFonts() {
    const QFont f = Font()->ToQFont();
    view_->setFont(f);
    view_->horizontalHeader()->setFont(f);
    const int h = RowHeight();
    view_->verticalHeader()->setDefaultSectionSize(h);
    view_->verticalHeader()->setMinimumSectionSize(1);
    view_->verticalHeader()->setFixedWidth(12);
    view_->horizontalHeader()->setFixedHeight(h);
    view_->viewport()->update();
}

int TDBGrid::RowHeight() const {
    // Text height and three pixels of space, and the line below the row.
    return QFontMetrics(Font()->ToQFont()).height() + 4;
}

int TDBGrid::ShownRowCount() const {
    TADOQuery* q = DataSet();
    // A closed or empty query still shows one blank row.
    return q && q->Active() ? std::max(1, q->RowCount()) : 1;
}

int TDBGrid::VisibleRowCount() const {
    // Whole rows that fit, at least one: a 110-pixel viewport with 20-pixel rows gives 5.
    return std::max(1, view_->viewport()->height() / std::max(1, RowHeight()));
}

int TDBGrid::CurrentRow() const {
    TADOQuery* q = DataSet();
    if (!q || !q->Active() || q->RowCount() == 0) return -1;
    // RecNo counts from 1, rows from 0.
    return q->RecNo() - 1;
}

static TRect ToTRect(const QRect& r) {
    // QRect's right and bottom are inclusive: QRect(0, 0, 10, 5) becomes {0, 0, 10, 5} with
    // exclusive edges.
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

TRect TDBGrid::CellRect(int col, int row) const {
    // col is a visual position; the view works in logical indexes. The result moves from viewport
    // coordinates into the grid's, past the title and indicator headers.
    const int logical = view_->horizontalHeader()->logicalIndex(col);
    QRect r = view_->visualRect(model_->index(row, logical));
    return ToTRect(r.translated(view_->viewport()->geometry().topLeft()));
}

TRect TDBGrid::TitleRect(int col) const {
    const QHeaderView* h = view_->horizontalHeader();
    const int logical = h->logicalIndex(col);
    QRect r(h->sectionViewportPosition(logical), 0, h->sectionSize(logical), h->height());
    return ToTRect(r.translated(h->geometry().topLeft()));
}

TRect TDBGrid::IndicatorRect(int row) const {
    const QHeaderView* h = view_->verticalHeader();
    QRect r(0, h->sectionViewportPosition(row), h->width(), h->sectionSize(row));
    return ToTRect(r.translated(h->geometry().topLeft()));
}

void TDBGrid::ColumnsChanged() {
    // Each column gets one extra pixel for its grid line, which width_ does not count.
    for (const auto& c : columns_.columns_) view_->setColumnWidth(c->logical_, c->width_ + 1);
    model_->TitlesChanged();
    view_->viewport()->update();
}

void TDBGrid::DataChanged(TDataEvent event, int) {
    // RecordChanged and StateChanged repaint without scrolling to the current row.
    const bool scroll = event != TDataEvent::RecordChanged && event != TDataEvent::StateChanged;
    // The cache survives only Scrolled and StateChanged; after any other event cell texts may
    // differ.
    if (event != TDataEvent::Scrolled && event != TDataEvent::StateChanged)
        for (LongCell& c : longCells_) c = LongCell();
    SyncRows(scroll);
}

QString TDBGrid::CellText(TADOQuery& query, int row, int field) const {
    // A small ring of long texts, keyed by row and field, spares reading them again for every
    // paint.
    for (const LongCell& c : longCells_)
        if (c.row == row && c.field == field) return c.text;
    QString text = query.CellText(row, field);
    // Only texts of at least kLongText characters are kept; each new one replaces the oldest slot,
    // the index wrapping to 0 after the last.
    if (text.size() >= longtext::kLongText) {
        longCells_[nextLongCell_] = {row, field, text};
        nextLongCell_ = (nextLongCell_ + 1) % int(std::size(longCells_));
    }
    return text;
}

void TDBGrid::SyncRows(bool scrollToCurrent) {
    // The model gets its new row count first, so the scroll range below can cover the current row.
    model_->SetRowCount(ShownRowCount());
    const int cur = CurrentRow();
    if (cur >= 0 && scrollToCurrent) {
        // Without this, setValue would be clamped to the old range.
        view_->UpdateScrollRange();
        QScrollBar* bar = view_->verticalScrollBar();
        const int first = bar->value();
        const int visible = VisibleRowCount();
        // With rows 10 to 14 showing (first 10, 5 visible), current row 17 sets the value to 13 so
        // rows 13 to 17 show; current row 4 sets it to 4.
        if (cur < first)
            bar->setValue(cur);
        else if (cur >= first + visible)
            bar->setValue(cur - visible + 1);
    }
    // Both the cells and the indicator column repaint, since the arrow may have moved.
    view_->viewport()->update();
    view_->verticalHeader()->viewport()->update();
}

void TDBGrid::MoveTo(int row) {
    TADOQuery* q = DataSet();
    if (!q || !q->Active() || q->RowCount() == 0) return;
    // Rows out of range go to the first or last record; the record is set only when it changes.
    row = std::clamp(row, 0, q->RowCount() - 1);
    if (row != q->RecNo() - 1) q->SetRecNo(row + 1);
}

void TDBGrid::CellMouseDown(TMouseButton button, int row, bool onCell) {
    // A left press on a cell is remembered so a release can make it a click; right and middle
    // presses on a cell still move the current record.
    leftPressOnCell_ = button == mbLeft && onCell;
    if (onCell) MoveTo(row);
}

void TDBGrid::CellMouseUp(TMouseButton button, int, int logicalCol, bool onCell) {
    if (button != mbLeft) return;
    // A click needs a left press and a left release both on cells, not necessarily the same one;
    // the column is the one under the release.
    const bool click = leftPressOnCell_ && onCell;
    leftPressOnCell_ = false;
    if (click && OnCellClick && logicalCol >= 0 && logicalCol < columns_.Count())
        OnCellClick(columns_.columns_[size_t(logicalCol)].get());
}

void TDBGrid::IndicatorMouseDown(int row) {
    MoveTo(row);
}

void TDBGrid::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    TADOQuery* q = DataSet();
    const bool hasRecords = q && q->Active() && q->RowCount() > 0;
    const bool ctrl = modifiers & Qt::ControlModifier;
    // Keys move the dataset's record, never a Qt cursor; without records only Left and Right do
    // anything.
    switch (key) {
    case Qt::Key_Up:
        if (hasRecords) q->Prior();
        break;
    case Qt::Key_Down:
        if (hasRecords) q->Next();
        break;
    case Qt::Key_PageUp:
        // From RecNo 8 with 5 visible rows, PageUp goes to row 2 (record 3); from RecNo 2 it
        // clamps to the first record.
        if (hasRecords) MoveTo(q->RecNo() - 1 - VisibleRowCount());
        break;
    case Qt::Key_PageDown:
        if (hasRecords) MoveTo(q->RecNo() - 1 + VisibleRowCount());
        break;
    case Qt::Key_Home:
        if (hasRecords) q->First();
        break;
    case Qt::Key_End:
        if (hasRecords) q->Last();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        QScrollBar* bar = view_->horizontalScrollBar();
        // Horizontal scrolling is per pixel, so an arrow key moves one single step of the bar.
        bar->setValue(bar->value() + (key == Qt::Key_Left ? -1 : 1) * bar->singleStep());
        break;
    }
    case Qt::Key_Delete:
        // Ctrl+Delete deletes the current record only after OK in the confirmation box.
        if (ctrl && hasRecords &&
            MessageBoxFixedWords(QStringLiteral("Delete record?"), QStringLiteral("Confirm"),
                                 MB_OKCANCEL | MB_ICONQUESTION, view_->window()) == IDOK)
            q->Delete();
        break;
    default:
        break;
    }
}

void TDBGrid::PaintCell(QPainter& painter, const QRect& rect, int row, int logicalCol) {
    if (logicalCol < 0 || logicalCol >= columns_.Count()) return;
    TColumn* column = columns_.columns_[size_t(logicalCol)].get();
    TADOQuery* q = DataSet();
    const bool open = q && q->Active();
    const bool hasRecords = open && q->RowCount() > 0;
    // An open query without records marks its blank row 0 as current.
    const bool current = open && row == (hasRecords ? CurrentRow() : 0);
    const bool focused = view_->hasFocus();
    TGridDrawState state = 0;
    if (current) state |= gdSelected;
    if (current && focused) state |= gdFocused;
    // The highlight colours show only while the grid has focus; focus changes repaint the viewport
    // for this.
    const bool highlight = current && focused;

    // The canvas is in the grid's coordinates, as CellRect gives them.
    const QPoint origin = view_->viewport()->geometry().topLeft();
    painter.save();
    // The painter works in viewport coordinates; translating by minus the viewport's corner lets
    // canvas drawing in grid coordinates land right. With the viewport at (12, 20), a cell at (0,
    // 0) becomes r at (12, 20) and is drawn at (0, 0).
    painter.translate(-origin);
    canvas_.BeginPaint(&painter);
    *canvas_.Font() = *Font();
    canvas_.Brush()->SetColor(highlight ? clHighlight : Color());
    canvas_.Font()->SetColor(highlight ? clHighlightText : Font()->Color());
    const QRect cell = rect.translated(origin);
    const TRect r = ToTRect(cell);
    canvas_.FillRect(r);
    if (open) {
        // Field reads during the paint see this row; a blank row reads as empty for the handler
        // too.
        paintingRow_ = hasRecords ? row : -1;
        paintingBlank_ = !hasRecords;
        // The grid's own drawing: the field's display text, two pixels in.
        if (TColumnField* field = column->Field(); field && hasRecords) {
            painter.setFont(canvas_.Font()->ToQFont());
            painter.setPen(canvas_.Font()->ToQColor());
            painter.setClipRect(cell, Qt::IntersectClip);
            painter.drawText(cell.adjusted(2, 0, 0, 0),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             field->DisplayText());
            // Clipping is dropped again so the handler's drawing is not limited by the cell clip.
            painter.setClipping(false);
        }
        if (OnDrawColumnCell)
            DispatchNoBox([&] { OnDrawColumnCell(this, r, column->Index(), column, state); });
        // Reset so field reads outside a paint see the current record again.
        paintingRow_ = -1;
        paintingBlank_ = false;
    }
    // The canvas has no painter again, so its drawing calls outside a paint do nothing.
    canvas_.EndPaint();
    painter.restore();
}
