/*
 * Provides a small ADO-style data layer over SQLCipher/SQLite. It opens an encrypted file with its
 * key, trying the given cipher settings and then the defaults, and can take over a handle opened
 * ahead on another thread. Each connection keeps a cache of prepared statements. TADOQuery::Open
 * translates its text, prepares and steps it, and copies the whole result into a snapshot of cells
 * whose text lives in one byte buffer. Field setters, Post, Cancel and Delete change that snapshot
 * and write through to the table by its single key column, and every change is passed to the
 * attached TDataSource objects and on to their listeners. The error handler and the open-ahead
 * slot are process-wide, and the slot is guarded by a mutex.
 */
#include "platform/db/ADODB.h"

#include "platform/base/FileStamp.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <condition_variable>
#include <limits>
#include <mutex>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Asks the kernel for transparent huge pages only on whole 2 MiB spans inside the block: the start
// is rounded up and the end rounded down. For example, p = 0x1F0000 and bytes = 0x500000 give
// begin 0x200000 and end 0x600000, so 4 MiB is advised. A block with no whole span gets no advice,
// and the call's result is ignored.
void adodb_detail::AdviseLarge(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
    const uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t begin = (uintptr_t(p) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (uintptr_t(p) + bytes) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

namespace {

// A function-local static, so one handler is shared by every connection in the process; it stays
// empty until SetErrorHandler is called.
std::function<void(const std::exception&)>& ErrorHandler() {
    static std::function<void(const std::exception&)> handler;
    return handler;
}

QString EngineMessage(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Reads the handle's latest error text, so it must run before any other engine call on the same
// handle replaces that text.
[[noreturn]] void EngineFail(sqlite3* db) {
    throw EOleException(EngineMessage(db));
}

// Doubles any embedded double quote and wraps the name in double quotes, so my"col becomes
// "my""col".
QString QuoteIdentifier(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Statements are kept prepared and reset after every use, so no read lock outlives a call.
struct ResetGuard {
    // Because the reset runs in the destructor, it also happens when a step throws, which leaves
    // the cached statement ready for its next use.
    sqlite3_stmt* stmt;
    ~ResetGuard() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// What a statement text becomes for the engine.
struct Command {
    // The text handed to sqlite3_prepare_v2. When bindNumber is set, the text contains one ? that
    // receives number.
    std::string sql;
    bool bindNumber = false;
    int64_t number = 0;
};

bool ParseWholeNumber(const QString& text, int64_t& out) {
    // Accepts only an optional minus sign followed by digits, with no spaces or plus sign; \z also
    // rejects a trailing newline. A digit string too long for 64 bits matches the pattern but
    // fails toLongLong, so the function returns false.
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+\\z"));
    if (!re.match(text).hasMatch()) return false;
    bool ok = false;
    out = text.toLongLong(&ok, 10);
    return ok;
}

// Two statement forms are handled here: the fetch of one record by a whole number, whose number
// is bound rather than spliced into the text (a malformed one fails like a syntax error), and
// "Delete * from <table>", which SQLite does not accept as written. Everything else goes to the
// engine as it stands.
Command Translate(const QString& text) {
    // Captures three parts: the text up to and including "where ", a name with no spaces directly
    // before '=', and everything after '='. "select * from T where Id=42" becomes select * from T
    // where "Id"=? with 42 bound. Any such clause whose right side is not a whole number, such as
    // Name='x', throws the syntax error and never reaches the engine.
    static const QRegularExpression fetch(
        QStringLiteral("^(\\s*select\\s+\\*\\s+from\\s+\\S+\\s+where\\s+)([^\\s=]+)=(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression deleteAll(QStringLiteral("^\\s*delete\\s+\\*\\s+from\\s+"),
                                              QRegularExpression::CaseInsensitiveOption);
    Command c;
    if (auto m = fetch.match(text); m.hasMatch()) {
        const QString number = m.captured(3);
        if (!ParseWholeNumber(number, c.number))
            throw EOleException(QStringLiteral("Syntax error in query expression '%1=%2'.")
                                    .arg(m.captured(2), number));
        c.sql =
            (m.captured(1) + QuoteIdentifier(m.captured(2)) + QStringLiteral("=?")).toStdString();
        c.bindNumber = true;
        return c;
    }
    if (auto m = deleteAll.match(text); m.hasMatch()) {
        // "Delete * from T where X=1" becomes "DELETE FROM T where X=1": only the leading words
        // are rewritten.
        c.sql = (QStringLiteral("DELETE FROM ") + text.mid(m.capturedEnd())).toStdString();
        return c;
    }
    c.sql = text.toStdString();
    return c;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Connection string

QString ConnectionStringValue(const QString& cs, const QString& key) {
    // Splits key=value pairs at ';'. A value may be quoted with ' or ", and inside the quotes a
    // doubled quote stands for one. The key match ignores case, and a missing key gives a null
    // QString. For example, Data Source="a;b.db";X=1 gives a;b.db for Data Source.
    QString result;
    const qsizetype n = cs.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = cs.indexOf(QLatin1Char('='), i);
        if (eq < 0) break;
        const QString k = cs.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && cs[i].isSpace() && cs[i] != QLatin1Char(';')) ++i;
        QString value;
        if (i < n && (cs[i] == QLatin1Char('"') || cs[i] == QLatin1Char('\''))) {
            const QChar quote = cs[i++];
            while (i < n) {
                if (cs[i] == quote) {
                    if (i + 1 < n && cs[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += cs[i++];
            }
            // Whatever follows the closing quote, up to the next ';', is dropped.
            const qsizetype semi = cs.indexOf(QLatin1Char(';'), i);
            i = semi < 0 ? n : semi + 1;
        } else {
            const qsizetype semi = cs.indexOf(QLatin1Char(';'), i);
            const qsizetype end = semi < 0 ? n : semi;
            value = cs.mid(i, end - i).trimmed();
            // Past the last pair this moves i to n + 1, which ends the loop.
            i = end + 1;
        }
        if (k.compare(key, Qt::CaseInsensitive) == 0) result = value; // the last one counts
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Connection

namespace {
// One cached prepared statement, together with the description of its result that Describe fills
// in once and reuses until the column count changes.
struct Statement {
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    bool described = false;
    QStringList names;
    std::vector<TFieldType> types;
    QString table;
    QStringList origins;
    int keyField = -1;
};
constexpr size_t kCachedStatements = 16;
} // namespace

struct TADOConnection::Impl {
    // Each entry is owned through a unique_ptr, so moving entries within the vector never moves a
    // Statement. A reference returned by Prepare stays valid until that entry is evicted or Clear
    // runs.
    std::vector<std::unique_ptr<Statement>> cache; // most recently used last

    // A hit moves the entry to the back, keeping least-recently-used order. A miss prepares the
    // text, refuses anything but one statement, and finally evicts the front entry if the cache is
    // full.
    Statement& Prepare(sqlite3* db, const std::string& sql) {
        for (size_t k = 0; k < cache.size(); ++k) {
            if (cache[k]->sql == sql) {
                if (k + 1 != cache.size()) {
                    auto s = std::move(cache[k]);
                    cache.erase(cache.begin() + ptrdiff_t(k));
                    cache.push_back(std::move(s));
                }
                return *cache.back();
            }
        }
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, &tail) != SQLITE_OK)
            EngineFail(db);
        // Text that is empty or holds only comments prepares to a null statement with SQLITE_OK.
        if (!stmt)
            throw EOleException(QStringLiteral("Command text was not set for the command object."));
        // Only semicolons and whitespace may follow the first statement, so "select 1; select 2"
        // is refused and each call runs exactly one statement.
        for (const char* p = tail; p && *p; ++p) {
            if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
                sqlite3_finalize(stmt);
                throw EOleException(QStringLiteral("Characters found after end of SQL statement."));
            }
        }
        // At 16 entries the least recently used statement is finalized before the new one is
        // added.
        if (cache.size() >= kCachedStatements) {
            sqlite3_finalize(cache.front()->stmt);
            cache.erase(cache.begin());
        }
        auto s = std::make_unique<Statement>();
        s->sql = sql;
        s->stmt = stmt;
        cache.push_back(std::move(s));
        return *cache.back();
    }

    void Clear() {
        for (auto& s : cache) sqlite3_finalize(s->stmt);
        cache.clear();
    }
};

// Nothing is opened here; Open runs later, on demand or through OpenAtCreation.
TADOConnection::TADOConnection(QString name) : Name(std::move(name)), impl_(new Impl) {}

TADOConnection::~TADOConnection() {
    Close();
}

void TADOConnection::SetErrorHandler(std::function<void(const std::exception&)> handler) {
    ErrorHandler() = std::move(handler);
}

namespace {

// How long a statement waits for a lock that another program holds.
constexpr int kBusyTimeoutMs = 5000;

// Opens the existing file with the key and the cipher settings, falling back to SQLCipher's
// defaults when the key does not fit with them. A lock held elsewhere is waited for up to
// busyTimeoutMs.
sqlite3* OpenEngine(const QString& source, const QString& password, const TCipherSettings& cipher,
                    int busyTimeoutMs) {
    // Checked first for a clear message; the engine is then told never to create the file.
    const QFileInfo info(source);
    // The absolute path is used only in messages.
    const QString shown = info.absoluteFilePath();
    if (!info.exists()) throw EOleException(QStringLiteral("Could not find file '%1'.").arg(shown));
    if (info.isDir())
        throw EOleException(QStringLiteral("'%1' is a folder, not a database file.").arg(shown));
    if (info.size() == 0)
        throw EOleException(QStringLiteral("'%1' is empty, not a database file.").arg(shown));

    const QByteArray path = QFile::encodeName(source);
    const QByteArray key = password.toUtf8();
    std::vector<TCipherSettings> tries{cipher};
    if (key.isEmpty())
        tries = {TCipherSettings{}};
    else if (cipher.PageSize != 0 || cipher.KdfIter != 0)
        tries.push_back(TCipherSettings{});

    for (const TCipherSettings& t : tries) {
        sqlite3* db = nullptr;
        // The flags contain no SQLITE_OPEN_CREATE. If the handle could not even be allocated, db
        // stays null and a fixed text replaces the engine message.
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const QString msg = db ? EngineMessage(db) : QStringLiteral("out of memory");
            sqlite3_close(db);
            throw EOleException(QStringLiteral("Cannot open database '%1': %2").arg(shown, msg));
        }
        sqlite3_busy_timeout(db, busyTimeoutMs);
        int rc = SQLITE_OK;
        if (!key.isEmpty()) rc = sqlite3_key(db, key.constData(), int(key.size()));
        if (rc == SQLITE_OK && t.PageSize != 0)
            rc = sqlite3_exec(db,
                              ("PRAGMA cipher_page_size = " + std::to_string(t.PageSize)).c_str(),
                              nullptr, nullptr, nullptr);
        // The cipher page size and KDF iteration count are applied only when set; a zero value
        // leaves SQLCipher's default in place.
        if (rc == SQLITE_OK && t.KdfIter != 0)
            rc = sqlite3_exec(db, ("PRAGMA kdf_iter = " + std::to_string(t.KdfIter)).c_str(),
                              nullptr, nullptr, nullptr);
        // The first read proves the key; it reads only.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return db;
        const QString msg = EngineMessage(db);
        sqlite3_close(db);
        // Only SQLITE_NOTADB, meaning a wrong key or wrong settings, moves on to the next try. Any
        // other failure, such as a lock that outlasts the busy timeout, is reported at once.
        if (rc != SQLITE_NOTADB)
            throw EOleException(QStringLiteral("Cannot open database '%1': %2").arg(shown, msg));
    }
    // Reached only when every try ended in SQLITE_NOTADB.
    throw EOleException(
        QStringLiteral("Cannot open database '%1': the database password is wrong, or the file "
                       "is not a database.")
            .arg(shown));
}

// The single slot for a handle opened on another thread. pending is set by Expect and cleared by
// Run or Cancel, and the other fields record what the handle was opened for.
struct OpenedAhead {
    std::mutex mutex;
    std::condition_variable done;
    bool pending = false;
    sqlite3* db = nullptr;
    QString connectionString;
    TCipherSettings cipher;
    QString source;
    FileStamp stamp;
};

OpenedAhead& Ahead() {
    static OpenedAhead ahead;
    return ahead;
}

// The handle opened ahead for these settings, or nullptr; waits while it is being opened.
sqlite3* TakeOpenedAhead(const QString& connectionString, const TCipherSettings& cipher,
                         const QString& source) {
    OpenedAhead& a = Ahead();
    std::unique_lock<std::mutex> lock(a.mutex);
    // Blocks only between Expect and the matching Run or Cancel. Each Expect must therefore be
    // followed by one of them, or an Open on this thread waits forever.
    a.done.wait(lock, [&] { return !a.pending; });
    // The handle counts only when the connection string (which carries the password), both cipher
    // values and the source all match.
    if (!a.db || a.connectionString != connectionString || a.cipher.PageSize != cipher.PageSize ||
        a.cipher.KdfIter != cipher.KdfIter || a.source != source)
        return nullptr;
    sqlite3* db = a.db;
    // The handle is taken out of the slot before the stamp check, so it is used at most once. If
    // the file changed since the early open, the handle is closed and Open opens anew.
    a.db = nullptr;
    if (!(StampOf(source) == a.stamp)) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace

// Called before Run is started on another thread, so that a TADOConnection::Open that comes first
// waits for Run's result instead of opening a second handle.
void TADOOpenAhead::Expect() {
    OpenedAhead& a = Ahead();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.pending = true;
}

// Always publishes a result, even a null handle, and clears pending, so waiters never stay blocked
// after Run.
void TADOOpenAhead::Run(const QString& connectionString, const TCipherSettings& cipher) {
    sqlite3* db = nullptr;
    const QString source = ConnectionStringValue(connectionString, QStringLiteral("Data Source"));
    // The file's stamp is taken before opening. It is compared again after the open, and once more
    // when the handle is taken, so a file replaced in between is not used.
    FileStamp stamp = StampOf(source);
    // The handle changes threads once, while nothing else uses it.
    if (stamp.ok && sqlite3_threadsafe() != 0) {
        // A file locked by another program is not waited for here: the usual open waits for it,
        // once, and reports it.
        try {
            // The busy timeout is 0 here, so a file locked elsewhere fails at once. The normal
            // timeout is set on the handle only after it has opened.
            db = OpenEngine(source,
                            ConnectionStringValue(connectionString,
                                                  QStringLiteral("Jet OLEDB:Database Password")),
                            cipher, 0);
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
        } catch (...) {
            db = nullptr;
        }
        if (db && !(StampOf(source) == stamp)) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    OpenedAhead& a = Ahead();
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        // A handle from an earlier Run that was never taken is closed before it is replaced.
        if (a.db) sqlite3_close(a.db);
        a.db = db;
        a.connectionString = connectionString;
        a.cipher = cipher;
        a.source = source;
        a.stamp = stamp;
        a.pending = false;
    }
    a.done.notify_all();
}

// Drops any handle waiting in the slot and releases waiters; their Open then opens normally.
void TADOOpenAhead::Cancel() {
    OpenedAhead& a = Ahead();
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        if (a.db) sqlite3_close(a.db);
        a.db = nullptr;
        a.pending = false;
    }
    a.done.notify_all();
}

// Does nothing when the connection is already open. Otherwise it prefers a matching handle opened
// ahead and falls back to a normal open that waits up to kBusyTimeoutMs for locks.
void TADOConnection::Open() {
    if (db_) return;
    const QString source = ConnectionStringValue(ConnectionString, QStringLiteral("Data Source"));
    const QString password =
        ConnectionStringValue(ConnectionString, QStringLiteral("Jet OLEDB:Database Password"));
    if (source.isEmpty())
        throw EOleException(QStringLiteral("The connection string names no database file."));
    if (sqlite3* db = TakeOpenedAhead(ConnectionString, Cipher, source)) {
        db_ = db;
        return;
    }
    db_ = OpenEngine(source, password, Cipher, kBusyTimeoutMs);
}

// Cached statements are finalized first. sqlite3_close_v2 then closes the handle, and would defer
// that close if some statement were still unfinalized.
void TADOConnection::Close() {
    if (!db_) return;
    impl_->Clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

// With no handler set the exception propagates; with one, the handler receives it and the
// connection stays closed.
void TADOConnection::OpenAtCreation() {
    try {
        Open();
    } catch (const std::exception& e) {
        if (!ErrorHandler()) throw;
        ErrorHandler()(e);
    }
}

// Opens on demand and applies the same Translate rewrites. Every row a statement yields is stepped
// past and discarded.
int64_t TADOConnection::Execute(const QString& sql) {
    Open();
    const Command c = Translate(sql);
    sqlite3_stmt* st = impl_->Prepare(db_, c.sql).stmt;
    ResetGuard guard{st};
    if (c.bindNumber) sqlite3_bind_int64(st, 1, c.number);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) EngineFail(db_);
    // This is the engine's count of rows changed by the most recent insert, update or delete on
    // this handle.
    return sqlite3_changes(db_);
}

// ---------------------------------------------------------------------------------------------
// Fields

bool TField::IsNull() const {
    // A missing current record counts as null.
    const auto* c = query_->CurrentCell(index_);
    return !c || c->kind == TADOQuery::Cell::Null;
}

QString TField::AsString() const {
    const auto* c = query_->CurrentCell(index_);
    if (!c) return QString();
    // An integer-typed field whose cell holds text or a real throws. A null cell, or no record at
    // all, gives the empty text.
    if (type_ == ftInteger && c->kind != TADOQuery::Cell::Int && c->kind != TADOQuery::Cell::Null)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(query_->CellString(*c)));
    return query_->CellString(*c);
}

QString TField::ValueAsString() const {
    const auto* c = query_->CurrentCell(index_);
    // A null value throws for every type except memo; a memo gives the empty text.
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

// A null value gives 0. A real is formatted first and then parsed strictly, so 3.0 formats as "3"
// and gives 3, while 2.5 formats as "2.5" and throws.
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

// Changes only the snapshot row and marks the field as modified; Post writes the change to the
// table later.
void TField::SetAsString(const QString& text) {
    TADOQuery& q = *query_;
    if (q.state_ != dsEdit && q.state_ != dsInsert)
        q.Fail(QStringLiteral("Dataset not in edit or insert mode"));
    // The key field is refused, because PostEdit and Delete find the row by its key value.
    if (index_ == q.keyField_) q.Fail(QStringLiteral("Field '%1' cannot be modified").arg(name_));
    // MakeText stores the empty text as a null, so assigning "" makes the field null.
    q.RowCells(q.cur_)[index_] = q.MakeText(text.toUtf8());
    q.modified_[size_t(index_)] = true;
    q.Notify(TDataEvent::RecordChanged, q.cur_);
}

// ---------------------------------------------------------------------------------------------
// Statement text

void TSQLStrings::Clear() {
    // Every change to the text closes the query through SqlChanged, which drops its snapshot.
    lines_.clear();
    query_->SqlChanged();
}

void TSQLStrings::Add(const QString& line) {
    lines_.append(line);
    query_->SqlChanged();
}

// Line ends are normalized to LF before splitting, and one trailing empty line is dropped, so
// "a\r\nb\r\n" gives two lines.
void TSQLStrings::SetText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines_ = t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
    if (!lines_.isEmpty() && lines_.back().isEmpty()) lines_.removeLast();
    query_->SqlChanged();
}

// Lines are joined with CRLF, so SetText(Text()) returns the same lines.
QString TSQLStrings::Text() const {
    return lines_.join(QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------------------------------------
// Query

TADOQuery::TADOQuery(QString name) : Name(std::move(name)), sql_(this) {}

// Attached sources are detached without being notified, so none of them keeps a pointer to this
// query.
TADOQuery::~TADOQuery() {
    for (TDataSource* s : sources_) s->dataSet_ = nullptr;
}

// The query's Name, when set, is put before the message, as in "Q1: Field 'X' not found".
void TADOQuery::Fail(const QString& message) const {
    throw EDatabaseError(Name.isEmpty() ? message : Name + QStringLiteral(": ") + message);
}

void TADOQuery::CheckActive() const {
    if (state_ == dsInactive)
        Fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// A pending edit or insert is posted first. If that Post throws, the calling move or append does
// not happen.
void TADOQuery::CheckBrowseMode() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) Post();
}

// Changing the statement text invalidates the snapshot, so the query closes.
void TADOQuery::SqlChanged() {
    Close();
}

// Sources are walked by index, so the size is read again after every dispatch.
void TADOQuery::Notify(TDataEvent e, int row) {
    for (size_t k = 0; k < sources_.size(); ++k) sources_[k]->Dispatch(e, row);
}

// Setting the same state again sends no notification.
void TADOQuery::SetState(TDataSetState s) {
    if (state_ == s) return;
    state_ = s;
    Notify(TDataEvent::StateChanged, cur_);
}

// The text is appended to text_, and the cell keeps its offset and length as 32-bit values, which
// is why the total is capped at the uint32_t maximum.
TADOQuery::Cell TADOQuery::MakeText(const QByteArray& utf8) {
    Cell c;
    // Writing the empty text therefore makes the field null.
    if (utf8.isEmpty()) return c; // the empty text is stored as no value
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
        // Uses 15 significant digits, so 0.1 prints as "0.1" and 1e20 as "1e+20".
        return QString::number(c.r, 'g', 15);
    case Cell::Text:
        return QString::fromUtf8(text_.data() + c.t.off, qsizetype(c.t.len));
    }
    return QString();
}

// Returns null when there is no current record: cur_ is -1 on an empty or closed dataset.
const TADOQuery::Cell* TADOQuery::CurrentCell(int field) const {
    if (cur_ < 0 || cur_ >= rowCount_) return nullptr;
    return RowCells(cur_) + field;
}

// Text and blob values are both copied as raw bytes into text_. Unlike MakeText, an empty value
// read from the database stays Text with length 0 rather than becoming null.
void TADOQuery::ReadCell(void* stmt, int column, Cell& c) {
    auto* st = static_cast<sqlite3_stmt*>(stmt);
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
        c.kind = Cell::Int;
        c.i = sqlite3_column_int64(st, column);
        break;
    case SQLITE_FLOAT:
        c.kind = Cell::Real;
        c.r = sqlite3_column_double(st, column);
        break;
    case SQLITE_NULL:
        c = Cell();
        break;
    default: {
        const char* p = static_cast<const char*>(sqlite3_column_blob(st, column));
        const int n = sqlite3_column_bytes(st, column);
        if (text_.size() + size_t(n) > std::numeric_limits<uint32_t>::max())
            throw EOleException(QStringLiteral("The result is too large to hold."));
        c.kind = Cell::Text;
        c.t.off = uint32_t(text_.size());
        c.t.len = uint32_t(n);
        if (n > 0) std::memcpy(text_.grow(size_t(n)), p, size_t(n));
    }
    }
}

// index is 1-based, as in SQLite's bind calls.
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
        // SQLITE_TRANSIENT makes the engine copy the bytes, because text_ may grow and move before
        // the step runs.
        sqlite3_bind_text(st, index, text_.data() + c.t.off, int(c.t.len), SQLITE_TRANSIENT);
        break;
    }
}

namespace {
// Field names and kinds of a statement's result, and the table and key to write changes back to.
void Describe(Statement& s, sqlite3* db) {
    // Called only when the statement has no description yet, or when its column count has changed,
    // so these results are reused across opens.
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
        // Any declared type containing INT (INTEGER, BIGINT) becomes ftInteger. Everything else,
        // including an expression column with no declared type, becomes ftMemo.
        s.types.push_back(decl.contains(QLatin1String("INT")) ? ftInteger : ftMemo);
        const char* tbl = sqlite3_column_table_name(st, i);
        const char* origin = sqlite3_column_origin_name(st, i);
        const char* dbName = sqlite3_column_database_name(st, i);
        s.origins << (origin ? QString::fromUtf8(origin) : QString());
        // A column that does not come straight from a table in the main database, such as an
        // expression or an attached database's column, makes the result read-only.
        if (!tbl || !dbName || std::string(dbName) != "main") {
            oneTable = false;
            continue;
        }
        if (table.isEmpty())
            table = QString::fromUtf8(tbl);
        else if (table != QString::fromUtf8(tbl))
            oneTable = false;
        int pk = 0;
        // The first result column that belongs to the table's primary key becomes the key field.
        if (s.keyField < 0 &&
            sqlite3_table_column_metadata(db, dbName, tbl, origin, nullptr, nullptr, nullptr, &pk,
                                          nullptr) == SQLITE_OK &&
            pk)
            s.keyField = i;
    }
    // Results drawn from more than one table get no table and no key, so Post and Delete refuse
    // them.
    if (oneTable)
        s.table = table;
    else
        s.keyField = -1;
    // A key of several columns does not name one record.
    if (s.keyField >= 0) {
        const QByteArray sql = "PRAGMA table_info(" + QuoteIdentifier(table).toUtf8() + ")";
        sqlite3_stmt* info = nullptr;
        int keys = 0;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &info, nullptr) == SQLITE_OK)
            while (sqlite3_step(info) == SQLITE_ROW) keys += sqlite3_column_int(info, 5) > 0;
        sqlite3_finalize(info);
        if (keys != 1) s.keyField = -1;
    }
    s.described = true;
}
} // namespace

// Does nothing while already open. Otherwise it reads every row into cells_ (n cells per row) and
// text_, builds one TField per column, and makes the first record current.
void TADOQuery::Open() {
    if (state_ != dsInactive) return;
    if (!Connection) Fail(QStringLiteral("Missing Connection or ConnectionString"));
    Connection->Open(); // the one more attempt when the connection is not open yet
    sqlite3* db = Connection->Handle();
    const Command c = Translate(sql_.Text());
    Statement& s = Connection->impl().Prepare(db, c.sql);
    sqlite3_stmt* st = s.stmt;
    ResetGuard guard{st};
    int n = 0;
    // A schema changed by another program shows only once the statement runs (it is prepared
    // again inside the first step): then describe it anew and read once more.
    for (int attempt = 0;; ++attempt) {
        n = sqlite3_column_count(st);
        if (n == 0) Fail(QStringLiteral("CommandText does not return a result set"));
        // Prepare may return a statement that is already described, in which case Describe is
        // skipped.
        if (!s.described || s.names.size() != n) Describe(s, db);
        if (c.bindNumber) sqlite3_bind_int64(st, 1, c.number);
        // The buffers are cleared on each attempt, so a retry starts from an empty snapshot.
        cells_.clear();
        text_.clear();
        rowCount_ = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Cell* row = cells_.grow(size_t(n));
            for (int i = 0; i < n; ++i) ReadCell(st, i, row[i]);
            ++rowCount_;
        }
        // The query stays inactive, its buffers are freed, and the engine's message is raised as
        // an EOleException.
        if (rc != SQLITE_DONE) {
            const QString msg = EngineMessage(db);
            cells_.release();
            text_.release();
            rowCount_ = 0;
            throw EOleException(msg);
        }
        // If the column count is unchanged after stepping, the snapshot is complete. Otherwise the
        // loop resets and retries once, describing anew; the second pass ends the loop either way.
        if (sqlite3_column_count(st) == n || attempt > 0) break;
        sqlite3_reset(st);
        s.described = false;
    }
    fields_.clear();
    for (int i = 0; i < n; ++i)
        fields_.push_back(
            std::unique_ptr<TField>(new TField(this, s.names[i], s.types[size_t(i)], i)));
    table_ = s.table;
    origins_ = s.origins;
    keyField_ = s.keyField;
    modified_.assign(size_t(n), false);
    // The state is set directly, not through SetState, so listeners receive only the Opened event.
    state_ = dsBrowse;
    cur_ = rowCount_ > 0 ? 0 : -1;
    bof_ = true;
    eof_ = rowCount_ == 0;
    Notify(TDataEvent::Opened, cur_);
}

// Frees the snapshot and sends Closed with row -1; closing a query that is already closed sends
// nothing.
void TADOQuery::Close() {
    if (state_ == dsInactive) return;
    state_ = dsInactive;
    fields_.clear();
    cells_.release();
    text_.release();
    saved_.clear();
    rowCount_ = 0;
    cur_ = -1;
    bof_ = eof_ = true;
    Notify(TDataEvent::Closed, -1);
}

// On an empty dataset the current record becomes -1 and both bof_ and eof_ are true.
void TADOQuery::First() {
    CheckBrowseMode();
    const int old = cur_;
    cur_ = rowCount_ > 0 ? 0 : -1;
    bof_ = true;
    eof_ = rowCount_ == 0;
    if (old != cur_) Notify(TDataEvent::Scrolled, cur_);
}

// On an empty dataset cur_ becomes -1 and bof_ becomes true as well.
void TADOQuery::Last() {
    CheckBrowseMode();
    const int old = cur_;
    cur_ = rowCount_ - 1;
    eof_ = true;
    bof_ = rowCount_ == 0;
    if (old != cur_) Notify(TDataEvent::Scrolled, cur_);
}

// At the last record only eof_ is set: the current record stays and no Scrolled is sent.
void TADOQuery::Next() {
    CheckBrowseMode();
    if (cur_ + 1 < rowCount_) {
        ++cur_;
        bof_ = false;
        Notify(TDataEvent::Scrolled, cur_);
    } else {
        eof_ = true;
    }
}

// At the first record only bof_ is set: the current record stays and no Scrolled is sent.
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

// Throws on a closed dataset rather than returning 0.
int TADOQuery::RecordCount() const {
    CheckActive();
    return rowCount_;
}

// recNo is 1-based and clamped. With 10 records, 0 goes to the first and 99 to the tenth (index
// 9). On an empty dataset nothing changes.
void TADOQuery::SetRecNo(int recNo) {
    CheckBrowseMode();
    if (rowCount_ == 0) return;
    const int target = std::clamp(recNo, 1, rowCount_) - 1;
    bof_ = eof_ = false;
    if (target != cur_) {
        cur_ = target;
        Notify(TDataEvent::Scrolled, cur_);
    }
}

// Returns null for an unknown name; FieldByName throws instead.
TField* TADOQuery::FindField(const QString& name) {
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : fields_[size_t(i)].get();
}

TField* TADOQuery::FieldByName(const QString& name) {
    TField* f = FindField(name);
    if (!f) Fail(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

// Names are compared without regard to case, and the first match wins.
int TADOQuery::FieldIndex(const QString& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->name_.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Reads any row of the snapshot by number without moving the current record; an out-of-range row
// or field gives the empty text.
QString TADOQuery::CellText(int row, int field) const {
    if (row < 0 || row >= rowCount_ || field < 0 || field >= FieldCount()) return QString();
    return CellString(RowCells(row)[field]);
}

// Adds a row of null cells at the end of the snapshot and remembers the old current record for
// Cancel. RecordAdded is sent before StateChanged.
void TADOQuery::Append() {
    CheckBrowseMode();
    const size_t n = fields_.size();
    savedCur_ = cur_;
    std::fill_n(cells_.grow(n), n, Cell());
    cur_ = rowCount_++;
    bof_ = eof_ = false;
    modified_.assign(n, false);
    Notify(TDataEvent::RecordAdded, cur_);
    SetState(dsInsert);
}

// On an empty dataset this becomes an Append. Otherwise it saves a copy of the row, which Cancel
// restores and PostEdit uses as the row's key.
void TADOQuery::Edit() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) return;
    if (rowCount_ == 0) {
        Append();
        return;
    }
    const Cell* row = RowCells(cur_);
    // The saved cells keep their text_ offsets. New values are appended to text_, so those old
    // offsets stay valid.
    saved_.assign(row, row + fields_.size());
    modified_.assign(fields_.size(), false);
    SetState(dsEdit);
}

// Only fields that were modified and come from a table column are inserted. For example, a
// modified A plus an expression column gives INSERT INTO "T" ("A") VALUES (?); with nothing
// modified, DEFAULT VALUES is used.
void TADOQuery::PostInsert() {
    if (table_.isEmpty())
        throw EOleException(
            QStringLiteral("Insufficient base table information for updating or refreshing."));
    sqlite3* db = Connection->Handle();
    QStringList cols;
    std::vector<int> idx;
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
        sqlite3_stmt* st = Connection->impl().Prepare(db, sql.toStdString()).stmt;
        ResetGuard guard{st};
        const Cell* row = RowCells(cur_);
        for (size_t k = 0; k < idx.size(); ++k) BindCell(st, int(k) + 1, row[idx[k]]);
        if (sqlite3_step(st) != SQLITE_DONE) EngineFail(db);
    }
    // Read the record back: the database has given it its number and its defaults.
    const int64_t rowid = sqlite3_last_insert_rowid(db);
    // Every column that comes from the table is selected back; other columns are selected as NULL,
    // to keep positions aligned with the fields.
    QStringList select;
    for (const QString& o : origins_)
        select << (o.isEmpty() ? QStringLiteral("NULL") : QuoteIdentifier(o));
    const QString refresh = QStringLiteral("SELECT ") + select.join(QLatin1Char(',')) +
                            QStringLiteral(" FROM ") + QuoteIdentifier(table_) +
                            QStringLiteral(" WHERE rowid=?");
    sqlite3_stmt* st = nullptr;
    try {
        // For a table without rowid this prepare fails, and the values as written stay in the
        // snapshot.
        st = Connection->impl().Prepare(db, refresh.toStdString()).stmt;
    } catch (const EOleException&) {
        return; // a table without rowid: keep the values as written
    }
    ResetGuard guard{st};
    sqlite3_bind_int64(st, 1, rowid);
    // If no row comes back, the snapshot keeps the values as written.
    if (sqlite3_step(st) == SQLITE_ROW) {
        Cell* row = RowCells(cur_);
        for (int i = 0; i < FieldCount(); ++i)
            if (!origins_[i].isEmpty()) ReadCell(st, i, row[i]);
    }
}

// Sends an UPDATE of only the modified table columns, found by the key value saved at Edit. When
// nothing was modified, no statement runs.
void TADOQuery::PostEdit() {
    std::vector<int> idx;
    for (size_t i = 0; i < fields_.size(); ++i)
        if (modified_[i] && !origins_[int(i)].isEmpty()) idx.push_back(int(i));
    if (idx.empty()) return;
    const Cell* row = RowCells(cur_);
    // A record whose saved key is null cannot be addressed, so it is refused.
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
    // No row matched the saved key. Post then throws before leaving edit mode, so the changes stay
    // pending.
    if (sqlite3_changes(db) == 0)
        throw EOleException(QStringLiteral("Row cannot be located for updating. Some values may "
                                           "have been changed since it was last read."));
}

// On any failure the query stays in insert or edit mode with its values, so the caller can correct
// them or Cancel.
void TADOQuery::Post() {
    if (state_ != dsEdit && state_ != dsInsert)
        Fail(QStringLiteral("Dataset not in edit or insert mode"));
    if (!Connection || !Connection->Connected())
        throw EOleException(QStringLiteral("Operation is not allowed when the object is closed."));
    if (state_ == dsInsert)
        PostInsert();
    else
        PostEdit();
    // The saved copy is dropped only after the database write succeeded.
    saved_.clear();
    Notify(TDataEvent::RecordChanged, cur_);
    SetState(dsBrowse);
}

// Cancelling an insert removes the appended last row and returns to the record that was current
// before Append. For example, with 3 rows and current row 1, Append gives 4 rows with current row
// 3, and Cancel gives 3 rows with current row 1 again. Cancelling an edit restores the saved
// cells. In browse mode nothing happens.
void TADOQuery::Cancel() {
    if (state_ == dsInsert) {
        const int row = cur_;
        cells_.shrink(fields_.size());
        --rowCount_;
        // If the dataset was empty before Append, savedCur_ is -1 and the current record goes back
        // to -1.
        cur_ = std::min(savedCur_, rowCount_ - 1);
        bof_ = eof_ = rowCount_ == 0;
        Notify(TDataEvent::RecordDeleted, row);
        SetState(dsBrowse);
    } else if (state_ == dsEdit) {
        std::copy(saved_.begin(), saved_.end(), RowCells(cur_));
        saved_.clear();
        Notify(TDataEvent::RecordChanged, cur_);
        SetState(dsBrowse);
    }
}

// Deletes the current record in the table by its key, then removes it from the snapshot. Deleting
// an unposted insert only cancels it.
void TADOQuery::Delete() {
    CheckActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (rowCount_ == 0) Fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // Cancel restores the saved cells, so the key used below is the value read from the database,
    // not an edited one.
    Cancel(); // pending changes of the record go with it
    if (!Connection || !Connection->Connected())
        throw EOleException(QStringLiteral("Operation is not allowed when the object is closed."));
    // The key cell is copied before anything else runs, because its text bytes are then bound from
    // text_.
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
    if (sqlite3_changes(db) == 0)
        throw EOleException(QStringLiteral("Row cannot be located for deletion. It may have been "
                                           "deleted since it was last read."));
    const int row = cur_;
    const size_t n = fields_.size();
    // Removing the row shifts later rows down. Its text bytes stay in text_ until the next Open or
    // Close.
    cells_.erase(size_t(row) * n, n);
    --rowCount_;
    // The same index then points to the next record, or to the new last one. With 5 rows, deleting
    // index 4 leaves current row 3, and deleting the only row leaves -1.
    cur_ = std::min(row, rowCount_ - 1);
    bof_ = cur_ <= 0;
    eof_ = rowCount_ == 0;
    Notify(TDataEvent::RecordDeleted, row);
}

// Runs the text through the connection's Execute, with the same rewrites, and leaves the snapshot
// and state untouched.
int64_t TADOQuery::ExecSQL() {
    if (!Connection) Fail(QStringLiteral("Missing Connection or ConnectionString"));
    return Connection->Execute(sql_.Text());
}

// ---------------------------------------------------------------------------------------------
// Data source

TDataSource::TDataSource(TADOQuery* dataSet) {
    // Registers with the dataset and at once sends Opened or Closed, so listeners match its state
    // from the start.
    SetDataSet(dataSet);
}

// Detaching also sends Closed to any listeners still registered.
TDataSource::~TDataSource() {
    SetDataSet(nullptr);
}

// Moves this source from the old dataset's list to the new one's. It then sends Opened with the
// current row if the new dataset is open, and Closed with -1 otherwise.
void TDataSource::SetDataSet(TADOQuery* dataSet) {
    if (dataSet_ == dataSet) return;
    if (dataSet_) std::erase(dataSet_->sources_, this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->sources_.push_back(this);
    if (dataSet_ && dataSet_->Active())
        Dispatch(TDataEvent::Opened, dataSet_->cur_);
    else
        Dispatch(TDataEvent::Closed, -1);
}

// Ids grow from nextId_ and are never reused, so removing one id cannot remove a later listener.
int TDataSource::AddListener(Listener listener) {
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
}

// An unknown id removes nothing.
void TDataSource::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

// Listeners are walked by index, with the size checked again each time, so one added during a
// dispatch is also called in that round.
void TDataSource::Dispatch(TDataEvent e, int row) {
    for (size_t k = 0; k < listeners_.size(); ++k) {
        Listener l = listeners_[k].second; // a listener may remove itself
        l(e, row);
    }
}
