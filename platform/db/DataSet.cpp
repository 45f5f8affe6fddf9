// The query's snapshot of its result: its fields, its records and their states (browse, edit,
// insert), the changes written back to the table, and the data source that tells the controls.

#include "platform/db/Engine.h"
#include "platform/db/Translate.h"

#include <cstdlib>
#include <mutex>
#include <limits>
#include <new>

#include <sys/mman.h>

using namespace adodb_detail;

namespace {

// From this size on a block is a mapping of its own: it grows by remapping, never by copying.
constexpr size_t kMappedBlock = size_t(1) << 20;
// Mapped blocks given back are kept for the next ones, as an allocator keeps what is freed: a
// snapshot read again then touches no fresh memory. A snapshot's two blocks at most, and none
// of the sizes that only a huge result needs.
constexpr size_t kKeptBlocks = 2;
// Blocks larger than this are unmapped when freed rather than kept, so a huge result does not stay
// resident after it closes.
constexpr size_t kLargestKept = size_t(64) << 20;

// The pool of mappings given back by FreeBlock, each with its mapped size. It is shared by every
// query, and MapBlock and FreeBlock only touch it while holding the mutex.
struct KeptBlocks {
    std::mutex mutex;
    std::vector<std::pair<void*, size_t>> blocks;
};

// A function-local static, so the pool is built on first use and C++ makes that first construction
// thread-safe.
KeptBlocks& Kept() {
    static KeptBlocks kept;
    return kept;
}

// Large pages on a big block: fewer page faults while a large snapshot is read.
void AdviseLarge(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
    // Only whole 2 MiB pages inside the block are advised. For example, with p = 0x10001000 and
    // bytes = 5 MiB, begin rounds up to 0x10200000 and end rounds down to 0x10400000, so one huge
    // page is advised. A block that holds no aligned 2 MiB span gets no advice.
    const uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t begin = (uintptr_t(p) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (uintptr_t(p) + bytes) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// A mapping of at least bytes: a kept one (its size in bytes) or a new one.
void* MapBlock(size_t& bytes) {
    // The most recently kept block is reused first. The lock is dropped before any mmap or mremap,
    // so system calls never run under the mutex.
    std::pair<void*, size_t> kept{nullptr, 0};
    {
        KeptBlocks& k = Kept();
        std::lock_guard<std::mutex> lock(k.mutex);
        if (!k.blocks.empty()) {
            kept = k.blocks.back();
            k.blocks.pop_back();
        }
    }
    // Nothing is kept, so a fresh anonymous mapping is made. On failure this returns MAP_FAILED,
    // which GrowBlock checks.
    if (!kept.first)
        return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A kept block that is large enough is returned whole, and bytes is raised to its real size so
    // the caller records the true capacity and later frees the right length.
    if (kept.second >= bytes) {
        bytes = kept.second;
        return kept.first;
    }
    // A kept block that is too small is resized to the request. mremap keeps its old pages, and
    // bytes stays as asked.
    return mremap(kept.first, kept.second, bytes, MREMAP_MAYMOVE);
}

} // namespace

// Below 1 MiB the block lives on the heap and grows with realloc. From 1 MiB up it is a mapping.
// The caller must keep the bytes value written back here, because FreeBlock and the next GrowBlock
// choose heap or mapping from that size alone.
void* adodb_detail::GrowBlock(void* p, size_t oldBytes, size_t& bytes) {
    if (bytes < kMappedBlock) {
        void* q = std::realloc(p, bytes);
        if (!q) throw std::bad_alloc();
        return q;
    }
    void* q;
    // The block is already a mapping, so it is resized in place or moved by the kernel, with no
    // copy in user space.
    if (oldBytes >= kMappedBlock) {
        q = mremap(p, oldBytes, bytes, MREMAP_MAYMOVE);
    } else {
        // The block crosses from heap to mapping. For example, growing a 768 KiB heap block to 1.5
        // MiB takes a mapping, copies the 768 KiB over and frees the heap block. A zero oldBytes
        // means there was nothing to copy.
        q = MapBlock(bytes);
        if (q != MAP_FAILED) {
            if (oldBytes) std::memcpy(q, p, oldBytes);
            std::free(p);
        }
    }
    if (q == MAP_FAILED) throw std::bad_alloc();
    // The advice is given after every growth, because a remap may have moved the block or added
    // whole huge pages.
    AdviseLarge(q, bytes);
    return q;
}

// bytes must be the size last reported by GrowBlock. A block under 1 MiB goes back to the heap. A
// mapping of up to 64 MiB is kept while fewer than two are kept. Any other mapping is unmapped.
void adodb_detail::FreeBlock(void* p, size_t bytes) {
    if (!p) return;
    if (bytes < kMappedBlock) {
        std::free(p);
        return;
    }
    if (bytes <= kLargestKept) {
        KeptBlocks& k = Kept();
        std::lock_guard<std::mutex> lock(k.mutex);
        if (k.blocks.size() < kKeptBlocks) {
            k.blocks.emplace_back(p, bytes);
            return;
        }
    }
    munmap(p, bytes);
}

// ---------------------------------------------------------------------------------------------
// Fields

bool TField::IsNull() const {
    // With no current record, for example on an empty result, the field reads as null.
    const auto* c = query_->CurrentCell(index_);
    return !c || c->kind == TADOQuery::Cell::Null;
}

// Null gives an empty string. An integer field holding a non-integer value, such as text in an
// INTEGER column, throws instead of showing that text.
QString TField::AsString() const {
    const auto* c = query_->CurrentCell(index_);
    if (!c) return QString();
    if (type_ == ftInteger && c->kind != TADOQuery::Cell::Int && c->kind != TADOQuery::Cell::Null)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(query_->CellString(*c)));
    return query_->CellString(*c);
}

// Unlike AsString, a null value is an error here, except for memo fields, which read it as an
// empty string.
QString TField::ValueAsString() const {
    const auto* c = query_->CurrentCell(index_);
    if (!c || c->kind == TADOQuery::Cell::Null) {
        if (type_ == ftMemo) return QString();
        throw EVariantTypeCastError(
            QStringLiteral("Could not convert variant of type (Null) into type (String)"));
    }
    if (type_ == ftInteger && c->kind != TADOQuery::Cell::Int)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(query_->CellString(*c)));
    return query_->CellString(*c);
}

// Null reads as 0, and Int cells are returned directly. Real and Text cells go through their text
// form, so they are accepted only if ParseWholeNumber takes that text.
int64_t TField::AsInteger() const {
    const auto* c = query_->CurrentCell(index_);
    if (!c || c->kind == TADOQuery::Cell::Null) return 0;
    if (c->kind == TADOQuery::Cell::Int) return c->i;
    const QString text = query_->CellString(*c);
    int64_t v = 0;
    if (!ParseWholeNumber(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

// Writing is allowed only while editing or inserting, and never into the key column that PostEdit
// and Delete use to find the record. The new text is appended to the text buffer, and the modified
// flag makes Post write this column back.
void TField::SetAsString(const QString& text) {
    TADOQuery& q = *query_;
    if (q.state_ != dsEdit && q.state_ != dsInsert)
        q.Fail(QStringLiteral("Dataset not in edit or insert mode"));
    if (index_ == q.keyField_) q.Fail(QStringLiteral("Field '%1' cannot be modified").arg(name_));
    // cur_ is valid here because Edit on an empty result falls through to Append. Empty text
    // becomes a null cell through MakeText.
    q.RowCells(q.cur_)[index_] = q.MakeText(text.toUtf8());
    q.modified_[size_t(index_)] = true;
    q.Notify(TDataEvent::RecordChanged, q.cur_);
}

// ---------------------------------------------------------------------------------------------
// Statement text

void TSQLStrings::Clear() {
    // Each change to the statement text closes the query through SqlChanged, so the next Open
    // reads with the new text.
    lines_.clear();
    query_->SqlChanged();
}

void TSQLStrings::Add(const QString& line) {
    lines_.append(line);
    query_->SqlChanged();
}

void TSQLStrings::SetText(const QString& text) {
    QString t = text;
    // CRLF is normalised first, so a single trailing line break leaves no empty last line. For
    // example, "a\r\nb\r\n" gives the lines "a" and "b". Only one trailing empty line is dropped.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines_ = t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
    if (!lines_.isEmpty() && lines_.back().isEmpty()) lines_.removeLast();
    query_->SqlChanged();
}

QString TSQLStrings::Text() const {
    // Lines are joined with CRLF, so SetText(Text()) gives back the same lines.
    return lines_.join(QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------------------------------------
// Query

TADOQuery::TADOQuery(QString name) : Name(std::move(name)), sql_(this) {}

// Sources still attached are cut loose so they do not point at a destroyed query. Their listeners
// get no event for this.
TADOQuery::~TADOQuery() {
    for (TDataSource* s : sources_) s->dataSet_ = nullptr;
}

void TADOQuery::Fail(const QString& message) const {
    // The query's name, when set, prefixes every database error so the failing query can be told
    // apart.
    throw EDatabaseError(Name.isEmpty() ? message : Name + QStringLiteral(": ") + message);
}

void TADOQuery::CheckActive() const {
    if (state_ == dsInactive)
        Fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Moving to another record posts a pending edit or insert first. If Post throws, the move does not
// happen and the record stays in edit.
void TADOQuery::CheckBrowseMode() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) Post();
}

void TADOQuery::SqlChanged() {
    Close();
}

void TADOQuery::Notify(TDataEvent e, int row) {
    // The size is read again on each step, so a source attached during dispatch is also reached.
    for (size_t k = 0; k < sources_.size(); ++k) sources_[k]->Dispatch(e, row);
}

void TADOQuery::SetState(TDataSetState s) {
    // Setting the current state again sends no StateChanged event.
    if (state_ == s) return;
    state_ = s;
    Notify(TDataEvent::StateChanged, cur_);
}

TADOQuery::Cell TADOQuery::MakeText(const QByteArray& utf8) {
    Cell c;
    if (utf8.isEmpty()) return c; // the empty text is stored as no value
    // Cells store their text as a 32-bit offset and length into one buffer, so the whole buffer
    // must stay under 4 GiB. The check runs before anything is appended. Text replaced later stays
    // in the buffer until Close releases it.
    if (text_.size() + size_t(utf8.size()) > std::numeric_limits<uint32_t>::max())
        throw EOleException(QStringLiteral("The result is too large to hold."));
    c.kind = Cell::Text;
    c.t.off = uint32_t(text_.size());
    c.t.len = uint32_t(utf8.size());
    std::memcpy(text_.grow(size_t(utf8.size())), utf8.constData(), size_t(utf8.size()));
    return c;
}

QString TADOQuery::CellString(const Cell& c) const {
    switch (c.kind) {
    case Cell::Null:
        return QString();
    case Cell::Int:
        return QString::number(c.i);
    case Cell::Real:
        // Reals use up to 15 significant digits. For example, 0.1 shows as "0.1" and 1e20 as
        // "1e+20".
        return QString::number(c.r, 'g', 15);
    case Cell::Text:
        return QString::fromUtf8(text_.data() + c.t.off, qsizetype(c.t.len));
    }
    return QString();
}

const TADOQuery::Cell* TADOQuery::CurrentCell(int field) const {
    // The row is range-checked but the field is not, so callers must pass an index below
    // FieldCount.
    if (cur_ < 0 || cur_ >= rowCount_) return nullptr;
    return RowCells(cur_) + field;
}

void adodb_detail::ReadCell(sqlite3_stmt* st, int column, Cell& c, PodBuffer<char>& text) {
    // The column's value once, then its type, contents and size from the value itself: one
    // call into the statement a cell. Sound while one thread at a time uses the handle.
    sqlite3_value* v = sqlite3_column_value(st, column);
    switch (const int type = sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        c.kind = Cell::Int;
        c.i = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        c.kind = Cell::Real;
        c.r = sqlite3_value_double(v);
        break;
    case SQLITE_NULL:
        // A null column resets the cell to its default, which is the null kind.
        c = Cell();
        break;
    default: {
        // The contents first, then their size, as the engine asks.
        const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v))
                                            : sqlite3_value_blob(v);
        const int n = sqlite3_value_bytes(v);
        if (text.size() + size_t(n) > std::numeric_limits<uint32_t>::max())
            throw EOleException(QStringLiteral("The result is too large to hold."));
        // Blobs are stored as Text cells holding their raw bytes. A zero-length value still
        // becomes a Text cell of length 0, whereas MakeText turns empty text into null. The copy
        // is skipped for length 0, where the pointer may be null.
        c.kind = Cell::Text;
        c.t.off = uint32_t(text.size());
        c.t.len = uint32_t(n);
        if (n > 0) std::memcpy(text.grow(size_t(n)), p, size_t(n));
    }
    }
}

void TADOQuery::BindCell(void* stmt, int index, const Cell& c) const {
    auto* st = static_cast<sqlite3_stmt*>(stmt);
    switch (c.kind) {
    case Cell::Null:
        sqlite3_bind_null(st, index);
        break;
    case Cell::Int:
        sqlite3_bind_int64(st, index, c.i);
        break;
    case Cell::Real:
        sqlite3_bind_double(st, index, c.r);
        break;
    case Cell::Text:
        // SQLITE_TRANSIENT makes the engine copy the bytes at bind time. Without it, a later grow
        // of text_ could move the buffer before the statement steps.
        sqlite3_bind_text(st, index, text_.data() + c.t.off, int(c.t.len), SQLITE_TRANSIENT);
        break;
    }
}

namespace {
// Field names and kinds of a statement's result, and the table and key to write changes back to.
void Describe(Statement& s, sqlite3* db) {
    // Every field is an integer if its declared type contains INT, and memo otherwise, which
    // includes expressions with no declared type. Writing back needs every column to come from one
    // table of the main database.
    sqlite3_stmt* st = s.stmt;
    const int n = sqlite3_column_count(st);
    s.names.clear();
    s.types.clear();
    s.origins.clear();
    s.table.clear();
    s.keyField = -1;
    QString table;
    bool oneTable = true;
    for (int i = 0; i < n; ++i) {
        s.names << QString::fromUtf8(sqlite3_column_name(st, i));
        const QString decl = QString::fromUtf8(sqlite3_column_decltype(st, i)).toUpper();
        s.types.push_back(decl.contains(QLatin1String("INT")) ? ftInteger : ftMemo);
        const char* tbl = sqlite3_column_table_name(st, i);
        const char* origin = sqlite3_column_origin_name(st, i);
        const char* dbName = sqlite3_column_database_name(st, i);
        s.origins << (origin ? QString::fromUtf8(origin) : QString());
        // An expression column, or one from an attached database, makes the result unwritable. Its
        // origin stays empty, so inserts and updates skip it.
        if (!tbl || !dbName || std::string(dbName) != "main") {
            oneTable = false;
            continue;
        }
        if (table.isEmpty())
            table = QString::fromUtf8(tbl);
        else if (table != QString::fromUtf8(tbl))
            oneTable = false;
        // The key is the first result column that the engine reports as part of its table's
        // primary key.
        int pk = 0;
        if (s.keyField < 0 &&
            sqlite3_table_column_metadata(db, dbName, tbl, origin, nullptr, nullptr, nullptr, &pk,
                                          nullptr) == SQLITE_OK &&
            pk)
            s.keyField = i;
    }
    if (oneTable)
        s.table = table;
    else
        s.keyField = -1;
    // A key of several columns does not name one record.
    if (s.keyField >= 0) {
        const QByteArray sql = "PRAGMA table_info(" + QuoteIdentifier(table).toUtf8() + ")";
        sqlite3_stmt* info = nullptr;
        int keys = 0;
        // Column 5 of table_info is the column's position in the primary key, and it is 0 for
        // non-key columns. A table with PRIMARY KEY(a, b) counts 2, so it has no single key and
        // the key is dropped.
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &info, nullptr) == SQLITE_OK)
            while (sqlite3_step(info) == SQLITE_ROW) keys += sqlite3_column_int(info, 5) > 0;
        sqlite3_finalize(info);
        if (keys != 1) s.keyField = -1;
    }
    s.described = true;
}
} // namespace

bool adodb_detail::ReadResult(sqlite3* db, Statement& s, const Command& c, Snapshot& out) {
    sqlite3_stmt* st = s.stmt;
    // The guard stays bound to the statement for the whole read, across the retry and any throw.
    ResetGuard guard{st};
    // A schema changed by another program shows only once the statement runs (it is prepared
    // again inside the first step): then describe it anew and read once more.
    for (int attempt = 0;; ++attempt) {
        out.cells.clear();
        out.text.clear();
        out.rows = 0;
        const int n = sqlite3_column_count(st);
        // A statement with no result columns, such as an UPDATE, returns false without stepping,
        // and Open reports it as not returning a result set.
        if (n == 0) return false;
        // The description is redone when it is missing or its column count no longer matches. It
        // is kept across Opens of the same cached statement.
        if (!s.described || s.names.size() != n) Describe(s, db);
        if (c.bindNumber) sqlite3_bind_int64(st, 1, c.number);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // Cells are stored row by row, n per record, so record r starts at cell r * n.
            // ReadCell appends any text to the shared text buffer.
            Cell* row = out.cells.grow(size_t(n));
            for (int i = 0; i < n; ++i) ReadCell(st, i, row[i], out.text);
            ++out.rows;
        }
        if (rc != SQLITE_DONE) {
            // The engine's message is taken before the partial snapshot is dropped, so the error
            // reports the real cause.
            const QString msg = EngineMessage(db);
            out = Snapshot();
            throw EOleException(msg);
        }
        // If the column count is unchanged after stepping, the read is final. The second attempt
        // is always accepted, so there are at most two reads.
        if (sqlite3_column_count(st) == n || attempt > 0) return true;
        sqlite3_reset(st);
        s.described = false;
    }
}

void TADOQuery::Open() {
    // Opening an open query does nothing. Close it first, or change its text, to read again.
    if (state_ != dsInactive) return;
    if (!Connection) Fail(QStringLiteral("Missing Connection or ConnectionString"));
    Connection->Open(); // the one more attempt when the connection is not open yet
    sqlite3* db = Connection->Handle();
    const QString text = sql_.Text();
    const Command c = Translate(text);
    TADOConnection::Impl& connection = Connection->impl();
    Statement& s = connection.Prepare(db, c.sql);
    Snapshot snapshot;
    // What was read ahead with this very statement, or the read itself.
    const bool ahead = connection.TakeReadAhead(db, text, snapshot) && s.described;
    if (!ahead && !ReadResult(db, s, c, snapshot))
        Fail(QStringLiteral("CommandText does not return a result set"));
    const int n = int(s.names.size());
    cells_ = std::move(snapshot.cells);
    text_ = std::move(snapshot.text);
    rowCount_ = snapshot.rows;
    fields_.clear();
    for (int i = 0; i < n; ++i)
        fields_.push_back(
            std::unique_ptr<TField>(new TField(this, s.names[i], s.types[size_t(i)], i)));
    table_ = s.table;
    origins_ = s.origins;
    keyField_ = s.keyField;
    modified_.assign(size_t(n), false);
    // The state is set directly rather than through SetState, so listeners get one Opened event
    // instead of a StateChanged event.
    state_ = dsBrowse;
    cur_ = rowCount_ > 0 ? 0 : -1;
    bof_ = true;
    eof_ = rowCount_ == 0;
    Notify(TDataEvent::Opened, cur_);
}

void TADOQuery::Close() {
    if (state_ == dsInactive) return;
    state_ = dsInactive;
    fields_.clear();
    // The buffers are released, not just cleared, so large blocks go back through FreeBlock.
    cells_.release();
    text_.release();
    saved_.clear();
    rowCount_ = 0;
    cur_ = -1;
    bof_ = eof_ = true;
    Notify(TDataEvent::Closed, -1);
}

void TADOQuery::First() {
    CheckBrowseMode();
    const int old = cur_;
    cur_ = rowCount_ > 0 ? 0 : -1;
    bof_ = true;
    eof_ = rowCount_ == 0;
    if (old != cur_) Notify(TDataEvent::Scrolled, cur_);
}

// On an empty result this leaves no current record (cur_ = -1) with both bof and eof set.
void TADOQuery::Last() {
    CheckBrowseMode();
    const int old = cur_;
    cur_ = rowCount_ - 1;
    eof_ = true;
    bof_ = rowCount_ == 0;
    if (old != cur_) Notify(TDataEvent::Scrolled, cur_);
}

void TADOQuery::Next() {
    CheckBrowseMode();
    // At the last record, Next sets eof but does not move or notify. For example, with 3 records
    // at index 2, cur_ stays 2. Prior does the same with bof at the first record.
    if (cur_ + 1 < rowCount_) {
        ++cur_;
        bof_ = false;
        Notify(TDataEvent::Scrolled, cur_);
    } else {
        eof_ = true;
    }
}

void TADOQuery::Prior() {
    CheckBrowseMode();
    if (cur_ > 0) {
        --cur_;
        eof_ = false;
        Notify(TDataEvent::Scrolled, cur_);
    } else {
        bof_ = true;
    }
}

int TADOQuery::RecordCount() const {
    // Asking a closed query for its count is an error, not 0.
    CheckActive();
    return rowCount_;
}

void TADOQuery::SetRecNo(int recNo) {
    CheckBrowseMode();
    if (rowCount_ == 0) return;
    // Record numbers start at 1 and are clamped. With 3 records, 0 goes to record 1 and 10 goes to
    // record 3, at index 2.
    const int target = std::clamp(recNo, 1, rowCount_) - 1;
    bof_ = eof_ = false;
    if (target != cur_) {
        cur_ = target;
        Notify(TDataEvent::Scrolled, cur_);
    }
}

TField* TADOQuery::FindField(const QString& name) {
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : fields_[size_t(i)].get();
}

TField* TADOQuery::FieldByName(const QString& name) {
    TField* f = FindField(name);
    if (!f) Fail(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

int TADOQuery::FieldIndex(const QString& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->name_.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QString TADOQuery::CellText(int row, int field) const {
    // Unlike the field readers, this takes any row and field and gives an empty string when they
    // are out of range.
    if (row < 0 || row >= rowCount_ || field < 0 || field >= FieldCount()) return QString();
    return CellString(RowCells(row)[field]);
}

void TADOQuery::Append() {
    CheckBrowseMode();
    const size_t n = fields_.size();
    savedCur_ = cur_;
    // The new record is always added at the end with all-null cells, whatever the current record
    // is. Its old position is kept for Cancel.
    std::fill_n(cells_.grow(n), n, Cell());
    cur_ = rowCount_++;
    bof_ = eof_ = false;
    modified_.assign(n, false);
    // RecordAdded goes out before the state turns to insert, so listeners see the new row before
    // the mode change.
    Notify(TDataEvent::RecordAdded, cur_);
    SetState(dsInsert);
}

void TADOQuery::Edit() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) return;
    // Editing an empty result starts an insert instead.
    if (rowCount_ == 0) {
        Append();
        return;
    }
    const Cell* row = RowCells(cur_);
    // The copy of the record serves two purposes: Cancel restores it, and PostEdit finds the
    // database row by its key value from before the edit.
    saved_.assign(row, row + fields_.size());
    modified_.assign(fields_.size(), false);
    SetState(dsEdit);
}

void TADOQuery::PostInsert() {
    if (table_.isEmpty())
        throw EOleException(
            QStringLiteral("Insufficient base table information for updating or refreshing."));
    sqlite3* db = Connection->Handle();
    QStringList cols;
    std::vector<int> idx;
    // Only fields that were set and come from a table column are inserted. For example, with a
    // set, b unset and an expression c, the statement is INSERT INTO t (a) VALUES (?), with t and
    // a quoted. If no field qualifies, it uses DEFAULT VALUES.
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (modified_[i] && !origins_[int(i)].isEmpty()) {
            cols << QuoteIdentifier(origins_[int(i)]);
            idx.push_back(int(i));
        }
    }
    QString sql = QStringLiteral("INSERT INTO ") + QuoteIdentifier(table_);
    if (cols.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList marks;
        for (size_t k = 0; k < idx.size(); ++k) marks << QStringLiteral("?");
        sql += QStringLiteral(" (") + cols.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
               marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    {
        // The scope ends the insert statement's guard before the read-back statement is prepared.
        sqlite3_stmt* st = Connection->impl().Prepare(db, sql.toStdString()).stmt;
        ResetGuard guard{st};
        const Cell* row = RowCells(cur_);
        for (size_t k = 0; k < idx.size(); ++k) BindCell(st, int(k) + 1, row[idx[k]]);
        if (sqlite3_step(st) != SQLITE_DONE) EngineFail(db);
    }
    // Read the record back: the database has given it its number and its defaults.
    const int64_t rowid = sqlite3_last_insert_rowid(db);
    QStringList select;
    for (const QString& o : origins_)
        select << (o.isEmpty() ? QStringLiteral("NULL") : QuoteIdentifier(o));
    const QString refresh = QStringLiteral("SELECT ") + select.join(QLatin1Char(',')) +
                            QStringLiteral(" FROM ") + QuoteIdentifier(table_) +
                            QStringLiteral(" WHERE rowid=?");
    sqlite3_stmt* st = nullptr;
    try {
        st = Connection->impl().Prepare(db, refresh.toStdString()).stmt;
    } catch (const EOleException&) {
        return; // a table without rowid: keep the values as written
    }
    ResetGuard guard{st};
    sqlite3_bind_int64(st, 1, rowid);
    // If no row is found, the values stay as they were written.
    if (sqlite3_step(st) == SQLITE_ROW) {
        Cell* row = RowCells(cur_);
        for (int i = 0; i < FieldCount(); ++i)
            if (!origins_[i].isEmpty()) ReadCell(st, i, row[i], text_);
    }
}

void TADOQuery::PostEdit() {
    std::vector<int> idx;
    for (size_t i = 0; i < fields_.size(); ++i)
        if (modified_[i] && !origins_[int(i)].isEmpty()) idx.push_back(int(i));
    if (idx.empty()) return;
    const Cell* row = RowCells(cur_);
    // The key is taken from the copy made by Edit. A null key cannot find the row and is refused.
    if (table_.isEmpty() || keyField_ < 0 || saved_[size_t(keyField_)].kind == Cell::Null)
        throw EOleException(
            QStringLiteral("Insufficient key column information for updating or refreshing."));
    QStringList sets;
    for (int i : idx) sets << QuoteIdentifier(origins_[i]) + QStringLiteral("=?");
    const QString sql = QStringLiteral("UPDATE ") + QuoteIdentifier(table_) +
                        QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
                        QStringLiteral(" WHERE ") + QuoteIdentifier(origins_[keyField_]) +
                        QStringLiteral("=?");
    sqlite3* db = Connection->Handle();
    sqlite3_stmt* st = Connection->impl().Prepare(db, sql.toStdString()).stmt;
    ResetGuard guard{st};
    int k = 1;
    for (int i : idx) BindCell(st, k++, row[i]);
    BindCell(st, k, saved_[size_t(keyField_)]);
    if (sqlite3_step(st) != SQLITE_DONE) EngineFail(db);
    // No row changed means the keyed row is gone, so the edit fails rather than appearing saved.
    if (sqlite3_changes(db) == 0)
        throw EOleException(QStringLiteral("Row cannot be located for updating. Some values may "
                                           "have been changed since it was last read."));
}

void TADOQuery::Post() {
    if (state_ != dsEdit && state_ != dsInsert)
        Fail(QStringLiteral("Dataset not in edit or insert mode"));
    // A throw from here, PostInsert or PostEdit leaves the state and saved copy in place, so the
    // record can still be corrected or cancelled.
    if (!Connection || !Connection->Connected())
        throw EOleException(QStringLiteral("Operation is not allowed when the object is closed."));
    if (state_ == dsInsert)
        PostInsert();
    else
        PostEdit();
    saved_.clear();
    // RecordChanged goes out before the state returns to browse. modified_ is reset only by the
    // next Edit or Append.
    Notify(TDataEvent::RecordChanged, cur_);
    SetState(dsBrowse);
}

void TADOQuery::Cancel() {
    if (state_ == dsInsert) {
        const int row = cur_;
        // The inserted record is always the last, so dropping the last n cells removes it. The
        // current record goes back to where it was, clamped. For example, one Append onto an empty
        // result and then Cancel leaves cur_ at -1.
        cells_.shrink(fields_.size());
        --rowCount_;
        cur_ = std::min(savedCur_, rowCount_ - 1);
        bof_ = eof_ = rowCount_ == 0;
        Notify(TDataEvent::RecordDeleted, row);
        SetState(dsBrowse);
    } else if (state_ == dsEdit) {
        // The cells are restored from the copy made by Edit. Text written meanwhile stays in the
        // buffer. In browse state Cancel does nothing.
        std::copy(saved_.begin(), saved_.end(), RowCells(cur_));
        saved_.clear();
        Notify(TDataEvent::RecordChanged, cur_);
        SetState(dsBrowse);
    }
}

void TADOQuery::Delete() {
    CheckActive();
    // An unposted insert is only discarded; no database row exists yet.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (rowCount_ == 0) Fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // A record in edit gets its pre-edit cells back first, so the key used below is the stored
    // one.
    Cancel(); // pending changes of the record go with it
    if (!Connection || !Connection->Connected())
        throw EOleException(QStringLiteral("Operation is not allowed when the object is closed."));
    const Cell key = keyField_ >= 0 ? RowCells(cur_)[keyField_] : Cell();
    if (table_.isEmpty() || keyField_ < 0 || key.kind == Cell::Null)
        throw EOleException(
            QStringLiteral("Insufficient key column information for updating or refreshing."));
    sqlite3* db = Connection->Handle();
    const QString sql = QStringLiteral("DELETE FROM ") + QuoteIdentifier(table_) +
                        QStringLiteral(" WHERE ") + QuoteIdentifier(origins_[keyField_]) +
                        QStringLiteral("=?");
    {
        sqlite3_stmt* st = Connection->impl().Prepare(db, sql.toStdString()).stmt;
        ResetGuard guard{st};
        BindCell(st, 1, key);
        if (sqlite3_step(st) != SQLITE_DONE) EngineFail(db);
    }
    // No row deleted means it was already gone, so the local copy is kept and the call fails.
    if (sqlite3_changes(db) == 0)
        throw EOleException(QStringLiteral("Row cannot be located for deletion. It may have been "
                                           "deleted since it was last read."));
    const int row = cur_;
    const size_t n = fields_.size();
    cells_.erase(size_t(row) * n, n);
    --rowCount_;
    // The next record moves into place, or the new last one if the last was deleted. For example,
    // deleting index 2 of 3 records leaves cur_ at 1.
    cur_ = std::min(row, rowCount_ - 1);
    bof_ = cur_ <= 0;
    eof_ = rowCount_ == 0;
    Notify(TDataEvent::RecordDeleted, row);
}

int64_t TADOQuery::ExecSQL() {
    if (!Connection) Fail(QStringLiteral("Missing Connection or ConnectionString"));
    // The statement runs on its own: it neither opens nor changes this query's snapshot.
    return Connection->Execute(sql_.Text());
}

// ---------------------------------------------------------------------------------------------
// Data source

TDataSource::TDataSource(TADOQuery* dataSet) {
    // Attaching at once sends Opened or Closed, so listeners start from the query's current state.
    SetDataSet(dataSet);
}

TDataSource::~TDataSource() {
    // Detaching also sends Closed to this source's own listeners.
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TADOQuery* dataSet) {
    if (dataSet_ == dataSet) return;
    // The source moves from the old query's list to the new one's, so only the current query
    // notifies it.
    if (dataSet_) std::erase(dataSet_->sources_, this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->sources_.push_back(this);
    if (dataSet_ && dataSet_->Active())
        Dispatch(TDataEvent::Opened, dataSet_->cur_);
    else
        Dispatch(TDataEvent::Closed, -1);
}

int TDataSource::AddListener(Listener listener) {
    // Ids count up from nextId_, and the returned id is the one RemoveListener takes.
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
}

void TDataSource::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

void TDataSource::Dispatch(TDataEvent e, int row) {
    // The size is read again each step, so a listener added during dispatch is also called.
    for (size_t k = 0; k < listeners_.size(); ++k) {
        Listener l = listeners_[k].second; // a listener may remove itself
        l(e, row);
    }
}
