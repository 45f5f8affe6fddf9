#pragma once
// Data access components on SQLCipher: a connection, a query holding a static snapshot of its
// result, its fields, and a data source that tells the controls when the dataset changes.
// Errors of the engine are EOleException; errors of the dataset (state, field names) are
// EDatabaseError, worded "<Name>: <message>".

#include "platform/base/Exceptions.h"
#include "platform/db/Cipher.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace adodb_detail {
// Blocks for the buffers below: a large one is mapped on its own and grows by remapping, so it
// never copies and its untouched part takes no memory.
void* GrowBlock(void* p, size_t oldBytes, size_t& bytes);
void FreeBlock(void* p, size_t bytes);
// A growable array of plain values.
template <typename T> class PodBuffer {
public:
    PodBuffer() = default;
    PodBuffer(const PodBuffer&) = delete;
    PodBuffer& operator=(const PodBuffer&) = delete;
    PodBuffer(PodBuffer&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_) {
        o.p_ = nullptr;
        o.n_ = o.cap_ = 0;
    }
    PodBuffer& operator=(PodBuffer&& o) noexcept {
        if (this != &o) {
            release();
            std::swap(p_, o.p_);
            std::swap(n_, o.n_);
            std::swap(cap_, o.cap_);
        }
        return *this;
    }
    ~PodBuffer() { release(); }
    T* data() { return p_; }
    const T* data() const { return p_; }
    size_t size() const { return n_; }
    void clear() { n_ = 0; }
    void release() {
        FreeBlock(p_, cap_ * sizeof(T));
        p_ = nullptr;
        n_ = cap_ = 0;
    }
    // Grows by count values (left uninitialised) and returns the first of them.
    T* grow(size_t count) {
        if (n_ + count > cap_) {
            size_t cap = cap_ ? cap_ * 2 : 256;
            while (cap < n_ + count) cap *= 2;
            size_t bytes = cap * sizeof(T);
            p_ = static_cast<T*>(GrowBlock(p_, cap_ * sizeof(T), bytes));
            cap_ = bytes / sizeof(T);
        }
        T* first = p_ + n_;
        n_ += count;
        return first;
    }
    void shrink(size_t count) { n_ -= count; }
    void erase(size_t at, size_t count) {
        std::memmove(p_ + at, p_ + at + count, (n_ - at - count) * sizeof(T));
        n_ -= count;
    }

private:
    T* p_ = nullptr;
    size_t n_ = 0, cap_ = 0;
};

// One value of a query's snapshot; text lives in the snapshot's text store as UTF-8.
struct Cell {
    enum Kind : uint8_t { Null, Int, Real, Text };
    struct Span {
        uint32_t off, len;
    };
    union {
        int64_t i = 0;
        double r;
        Span t;
    };
    Kind kind = Null;
};
} // namespace adodb_detail

// Raised where a field's value is turned into text the strict way and it holds no value.
QUIZ_DECLARE_EXCEPTION(EVariantTypeCastError, Exception)

class TADOQuery;
class TDataSource;

// The value of one "key=value" parameter of a connection string (keys match without regard to
// ASCII case and blanks around them; a value may be quoted with " or ', the quote doubled
// inside). An empty text when the key is absent.
QString ConnectionStringValue(const QString& connectionString, const QString& key);

class TADOConnection {
public:
    explicit TADOConnection(QString name = QStringLiteral("ADOConnection1"));
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    QString Name;
    // Reads "Data Source" and "Jet OLEDB:Database Password"; the rest is accepted as it is.
    QString ConnectionString;
    // Tried first; when the key does not fit with them, SQLCipher's defaults are tried.
    TCipherSettings Cipher;

    // Opens the existing file (never creates one); EOleException when it cannot.
    void Open();
    void Close();
    bool Connected() const { return db_ != nullptr; }

    // Opening as the owner is created: a failure goes to the error handler, and creation goes
    // on with the connection closed (a query's Open then tries once more). Without a handler
    // the failure propagates.
    void OpenAtCreation();
    static void SetErrorHandler(std::function<void(const std::exception&)> handler);

    // Runs a statement that returns no rows; the number of records it changed.
    int64_t Execute(const QString& sql);

    // The open engine handle (nullptr while closed), for tests and benchmarks.
    sqlite3* Handle() const { return db_; }

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    sqlite3* db_ = nullptr;
    std::unique_ptr<Impl> impl_;
};

// A connection opened ahead of its use, on another thread: deriving the key is most of an
// open. The first Open() whose connection string and cipher settings are the ones given here
// takes the handle while the file is still the one that was opened (device, inode, size and
// modification time); otherwise, or when opening ahead failed, it opens as usual, so every
// error comes from the usual path.
// A statement may be read ahead on the handle too. The first query opened on the connection
// that took the handle takes that result when its statement text is the same and no one has
// written the database since it was read (the engine's data version, the connection's own
// changes and the file's stamp unchanged); otherwise, and when reading ahead failed, it reads
// as usual.
class TADOOpenAhead {
public:
    // Before the thread starts: from here on Open() waits for its result.
    static void Expect();
    // On the thread: opens as Open() does, without raising, then reads the result of sql (when
    // not empty) as a query's Open() would, and ends the wait. It never waits for a lock held
    // elsewhere: a locked file is left to the usual open and read.
    static void Run(const QString& connectionString, const TCipherSettings& cipher,
                    const QString& sql = QString());
    // Ends the wait with nothing to take, and closes a handle that no Open() took.
    static void Cancel();
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TFieldType { ftInteger, ftMemo };

// One column of the query's current record. Exists only while the query is open.
class TField {
public:
    const QString& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Index() const { return index_; }

    bool IsNull() const;
    // The text of the value; no value reads as the empty text. An integer field holding no
    // whole number fails with EConvertError.
    QString AsString() const;
    // The value turned into text as an assignment of the value to a string does: no value fails
    // with EVariantTypeCastError, an integer field holding no whole number with EConvertError.
    // A memo field's missing value is the empty text.
    QString ValueAsString() const;
    // The value as a whole number; EConvertError when it is none.
    int64_t AsInteger() const;
    // Needs the edit or insert state; the empty text stores no value.
    void SetAsString(const QString& text);

private:
    friend class TADOQuery;
    TField(TADOQuery* q, QString name, TFieldType type, int index)
        : query_(q), name_(std::move(name)), type_(type), index_(index) {}
    TADOQuery* query_;
    QString name_;
    TFieldType type_;
    int index_;
};

// The statement text as a list of lines; changing it closes the query.
class TSQLStrings {
public:
    void Clear();
    void Add(const QString& line);
    void SetText(const QString& text);
    QString Text() const;
    int Count() const { return int(lines_.size()); }
    const QString& operator[](int i) const { return lines_[i]; }

private:
    friend class TADOQuery;
    explicit TSQLStrings(TADOQuery* q) : query_(q) {}
    TADOQuery* query_;
    QStringList lines_;
};

enum class TDataEvent {
    Opened,        // a new snapshot: everything changed
    Closed,        // no records, no fields
    Scrolled,      // the current record moved
    RecordChanged, // row's values changed (a field set, a post, a cancel)
    RecordAdded,   // row was inserted (a new record started)
    RecordDeleted, // row was removed
    StateChanged,  // browse / edit / insert
};

class TADOQuery {
public:
    explicit TADOQuery(QString name = QStringLiteral("ADOQuery1"));
    ~TADOQuery();
    TADOQuery(const TADOQuery&) = delete;
    TADOQuery& operator=(const TADOQuery&) = delete;

    QString Name;
    TADOConnection* Connection = nullptr;
    TSQLStrings& SQL() { return sql_; }
    const TSQLStrings& SQL() const { return sql_; }

    // Runs the statement and reads its whole result into the snapshot. Opens the connection
    // first when it is closed. A failure leaves the query closed.
    void Open();
    void Close();
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int RecordCount() const;
    // 1-based number of the current record; 0 when there is none.
    int RecNo() const { return cur_ + 1; }
    void SetRecNo(int recNo);

    // Fails with "<Name>: Field '<name>' not found" when the query has no such field.
    TField* FieldByName(const QString& name);
    TField* FindField(const QString& name);
    int FieldCount() const { return int(fields_.size()); }
    TField* Fields(int i) { return fields_[i].get(); }

    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Runs the statement without a result; the query stays closed.
    int64_t ExecSQL();

    // For grids: the snapshot's rows, read without moving the current record.
    int RowCount() const { return rowCount_; }
    int FieldIndex(const QString& name) const; // -1 when none
    QString CellText(int row, int field) const;

private:
    friend class TField;
    friend class TSQLStrings;
    friend class TDataSource;

    using Cell = adodb_detail::Cell;

    void SqlChanged();
    void CheckActive() const;
    void CheckBrowseMode();
    [[noreturn]] void Fail(const QString& message) const;
    void Notify(TDataEvent e, int row);
    void SetState(TDataSetState s);
    QString CellString(const Cell& c) const;
    Cell MakeText(const QByteArray& utf8);
    const Cell* CurrentCell(int field) const;
    Cell* RowCells(int row) { return cells_.data() + size_t(row) * fields_.size(); }
    const Cell* RowCells(int row) const { return cells_.data() + size_t(row) * fields_.size(); }
    void BindCell(void* stmt, int index, const Cell& c) const;
    void PostInsert();
    void PostEdit();

    TSQLStrings sql_;
    TDataSetState state_ = dsInactive;
    std::vector<std::unique_ptr<TField>> fields_;
    adodb_detail::PodBuffer<Cell> cells_; // row after row, FieldCount() cells each
    int rowCount_ = 0;
    adodb_detail::PodBuffer<char> text_; // bytes of every text cell
    int cur_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    // The record being edited, as it was; the current record before a new one was started.
    std::vector<Cell> saved_;
    int savedCur_ = -1;
    std::vector<bool> modified_;
    // Where the snapshot came from, to write changes back: the table, each field's column in
    // it (empty for a computed one) and the key field.
    QString table_;
    QStringList origins_;
    int keyField_ = -1;
    std::vector<TDataSource*> sources_;
};

// Joins a dataset to the controls that show it.
class TDataSource {
public:
    using Listener = std::function<void(TDataEvent, int row)>;
    explicit TDataSource(TADOQuery* dataSet = nullptr);
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TADOQuery* DataSet() const { return dataSet_; }
    void SetDataSet(TADOQuery* dataSet);

    int AddListener(Listener listener);
    void RemoveListener(int id);

private:
    friend class TADOQuery;
    void Dispatch(TDataEvent e, int row);
    TADOQuery* dataSet_ = nullptr;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};
