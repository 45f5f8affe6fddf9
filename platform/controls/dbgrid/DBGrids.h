#pragma once
// TDBGrid: a grid over a dataset, joined to it by a TDataSource. One row per record of the
// query's snapshot, in its order; the current record is the current row.
//
// It behaves as a grid with titles, indicator, column resizing and moving, column and row lines,
// whole-row selection and confirmed deletion, without in-place editing:
// - a title row with the column titles; an indicator column that marks the current record;
// - the current row drawn highlighted only while the grid has the focus;
// - pressing any mouse button on a data row makes it current; releasing the left one over a
//   data cell runs OnCellClick (not over the titles, the indicator, or outside the cells);
// - it scrolls by whole rows: the top visible row shows whole, and so does the current row
//   after a move;
// - Up, Down, Page Up, Page Down, Home and End move the current record; Tab leaves the grid;
// - Ctrl+Delete deletes the current record after "Delete record?" (OK / Cancel);
// - an empty or closed dataset shows one blank row;
// - every data cell is drawn by the grid, then by OnDrawColumnCell while the dataset is open.
// Painting reads the snapshot by row number; it never moves the current record or reads the
// database.

#include "platform/controls/Controls.h"
#include "platform/controls/dbgrid/Canvas.h"
#include "platform/db/ADODB.h"

#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDBGrid;
class TColumn;
namespace dbgrid_detail {
class GridView;
class GridModel;
class IndicatorHeader;
class CellDelegate;
} // namespace dbgrid_detail

// The states a cell is drawn in.
enum TGridDrawStateItem : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;

// A column's field as the grid sees it: while the grid paints a cell, the values of the row
// being painted; otherwise those of the current record.
class TColumnField {
public:
    const QString& FieldName() const;
    TFieldType DataType() const;
    // The text of the value; no value, or no record, reads as the empty text.
    QString AsString() const;
    // What the grid writes into the cell by itself: a memo's type marker, a number's digits.
    QString DisplayText() const;

private:
    friend class TColumn;
    explicit TColumnField(TColumn* column) : column_(column) {}
    TColumn* column_;
};

class TColumn {
public:
    const QString& FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);
    // The title: the field's name unless set.
    QString TitleCaption() const { return title_.isNull() ? fieldName_ : title_; }
    void SetTitleCaption(const QString& caption);
    int Width() const { return width_; }
    void SetWidth(int width);
    // Position among the data columns, left to right as shown.
    int Index() const;
    TDBGrid* Grid() const { return grid_; }
    // Null while the dataset is closed or has no field of that name.
    TColumnField* Field();

private:
    friend class TDBGrid;
    friend class TDBGridColumns;
    friend class TColumnField;
    TColumn(TDBGrid* grid, int logical) : grid_(grid), logical_(logical), field_(this) {}
    TDBGrid* grid_;
    int logical_;
    QString fieldName_;
    QString title_;
    int width_ = 64;
    TColumnField field_;
};

class TDBGridColumns {
public:
    int Count() const { return int(columns_.size()); }
    // The column at position i as shown, left to right.
    TColumn* Items(int i) const;
    TColumn* operator[](int i) const { return Items(i); }
    TColumn* Add();

private:
    friend class TDBGrid;
    friend class dbgrid_detail::GridModel;
    explicit TDBGridColumns(TDBGrid* grid) : grid_(grid) {}
    TDBGrid* grid_;
    std::vector<std::unique_ptr<TColumn>> columns_; // in order of creation
};

using TDBGridClickEvent = std::function<void(TColumn* Column)>;
using TDrawColumnCellEvent = std::function<void(TObject* Sender, const TRect& Rect, int DataCol,
                                                TColumn* Column, TGridDrawState State)>;

class TDBGrid : public TWinControl {
public:
    explicit TDBGrid(TWinControl* parent);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TADOQuery* DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

    TDBGridColumns& Columns() { return columns_; }
    // The surface that OnDrawColumnCell draws on, valid during a paint.
    TCanvas* Canvas() { return &canvas_; }

    bool CanFocus() const override;

    // Rows as shown: one per record, or one blank row for an empty or closed dataset.
    int ShownRowCount() const;
    int RowHeight() const;
    // Data rows that fit the visible area wholly (at least one).
    int VisibleRowCount() const;
    // The rectangle of a data cell in the grid's coordinates: column position col (as shown),
    // data row row (0 = the first record).
    TRect CellRect(int col, int row) const;
    // The rectangle of the title cell of the column at position col, and of the indicator cell
    // of row.
    TRect TitleRect(int col) const;
    TRect IndicatorRect(int row) const;

    TDBGridClickEvent OnCellClick;
    TDrawColumnCellEvent OnDrawColumnCell;

    // Delivered by the grid's view, each through the dispatch helper.
    void CellMouseDown(TMouseButton button, int row, bool onCell);
    void CellMouseUp(TMouseButton button, int row, int logicalCol, bool onCell);
    void IndicatorMouseDown(int row);
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void FontChanged() override;

private:
    friend class TColumn;
    friend class TColumnField;
    friend class TDBGridColumns;
    friend class dbgrid_detail::GridView;
    friend class dbgrid_detail::CellDelegate;
    friend class dbgrid_detail::IndicatorHeader;
    friend class dbgrid_detail::GridModel;

    void DataChanged(TDataEvent event, int row);
    void SyncRows(bool scrollToCurrent);
    int CurrentRow() const; // -1 when none
    void MoveTo(int row);   // 0-based, clamped
    void PaintCell(QPainter& painter, const QRect& rect, int row, int logicalCol);
    // The text of a cell of the snapshot; a long one is turned into text once, not at every
    // paint.
    QString CellText(TADOQuery& query, int row, int field) const;
    void ColumnsChanged();
    void ApplyFonts();

    dbgrid_detail::GridView* view_;
    dbgrid_detail::GridModel* model_;
    TDataSource* dataSource_ = nullptr;
    int listener_ = 0;
    TDBGridColumns columns_;
    TCanvas canvas_;
    // The data row being painted (-1: none, the current record counts), and whether the dataset
    // has no record while it is painted.
    int paintingRow_ = -1;
    bool paintingBlank_ = false;
    // The press that may become a cell click.
    bool leftPressOnCell_ = false;
    // The long texts last read, until the snapshot changes.
    struct LongCell {
        int row = -1, field = -1;
        QString text;
    };
    mutable LongCell longCells_[4];
    mutable int nextLongCell_ = 0;
    QMetaObject::Connection resizeConnection_;
};
