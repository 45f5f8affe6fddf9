// The connection: opening the file with its key and cipher settings, the open done ahead on
// another thread, and the statements it keeps prepared for its queries.

#include "platform/db/Engine.h"
#include "platform/db/Translate.h"

#include "platform/base/FileStamp.h"

#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>

using namespace adodb_detail;

QString adodb_detail::EngineMessage(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

void adodb_detail::EngineFail(sqlite3* db) {
    throw EOleException(EngineMessage(db));
}

// ---------------------------------------------------------------------------------------------
// Connection string

QString ConnectionStringValue(const QString& cs, const QString& key) {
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
            const qsizetype semi = cs.indexOf(QLatin1Char(';'), i);
            i = semi < 0 ? n : semi + 1;
        } else {
            const qsizetype semi = cs.indexOf(QLatin1Char(';'), i);
            const qsizetype end = semi < 0 ? n : semi;
            value = cs.mid(i, end - i).trimmed();
            i = end + 1;
        }
        if (k.compare(key, Qt::CaseInsensitive) == 0) result = value; // the last one counts
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Prepared statements

namespace {
constexpr size_t kCachedStatements = 16;
} // namespace

std::unique_ptr<Statement> adodb_detail::PrepareStatement(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, &tail) != SQLITE_OK)
        EngineFail(db);
    auto s = std::make_unique<Statement>();
    s->sql = sql;
    s->stmt = stmt;
    if (!stmt)
        throw EOleException(QStringLiteral("Command text was not set for the command object."));
    for (const char* p = tail; p && *p; ++p) {
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            throw EOleException(QStringLiteral("Characters found after end of SQL statement."));
    }
    return s;
}

Statement& TADOConnection::Impl::Prepare(sqlite3* db, const std::string& sql) {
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
    Adopt(PrepareStatement(db, sql));
    return *cache.back();
}

void TADOConnection::Impl::Adopt(std::unique_ptr<Statement> s) {
    std::erase_if(cache, [&](const auto& kept) { return kept->sql == s->sql; });
    if (cache.size() >= kCachedStatements) cache.erase(cache.begin());
    cache.push_back(std::move(s));
}

void TADOConnection::Impl::Clear() {
    readAhead.reset();
    cache.clear();
}

// ---------------------------------------------------------------------------------------------
// Connection

namespace {
std::function<void(const std::exception&)>& ErrorHandler() {
    static std::function<void(const std::exception&)> handler;
    return handler;
}
} // namespace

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
    const QString shown = info.absoluteFilePath();
    if (!info.exists()) throw EOleException(QStringLiteral("Could not find file '%1'.").arg(shown));
    if (info.isDir())
        throw EOleException(QStringLiteral("'%1' is a folder, not a database file.").arg(shown));
    if (info.size() == 0)
        throw EOleException(QStringLiteral("'%1' is empty, not a database file.").arg(shown));

    const QByteArray path = QFile::encodeName(source);
    std::vector<TCipherSettings> tries{cipher};
    if (password.isEmpty())
        tries = {TCipherSettings{}};
    else if (cipher.PageSize != 0 || cipher.KdfIter != 0)
        tries.push_back(TCipherSettings{});

    for (const TCipherSettings& t : tries) {
        sqlite3* db = nullptr;
        // One thread at a time uses a connection (one opened ahead changes threads once, under
        // the hand-over's lock), so its calls need not take the handle's own mutex.
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            const QString msg = db ? EngineMessage(db) : QStringLiteral("out of memory");
            sqlite3_close(db);
            throw EOleException(QStringLiteral("Cannot open database '%1': %2").arg(shown, msg));
        }
        sqlite3_busy_timeout(db, busyTimeoutMs);
        int rc = ApplyKey(db, password, t);
        // The first read proves the key; it reads only.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return db;
        const QString msg = EngineMessage(db);
        sqlite3_close(db);
        if (rc != SQLITE_NOTADB)
            throw EOleException(QStringLiteral("Cannot open database '%1': %2").arg(shown, msg));
    }
    throw EOleException(
        QStringLiteral("Cannot open database '%1': the database password is wrong, or the file "
                       "is not a database.")
            .arg(shown));
}

// The engine's count of the changes that other connections have committed to the file, read
// without waiting for a lock; -1 when it cannot be read now. The handle then waits busyTimeoutMs
// for a lock again.
int64_t DataVersion(sqlite3* db, int busyTimeoutMs) {
    sqlite3_busy_timeout(db, 0);
    int64_t version = -1;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return version;
}

struct OpenedAhead {
    std::mutex mutex;
    std::condition_variable done;
    bool pending = false;
    sqlite3* db = nullptr;
    QString connectionString;
    TCipherSettings cipher;
    QString source;
    FileStamp stamp;
    std::unique_ptr<Statement> statement; // prepared on db, with its result read ahead
    std::unique_ptr<ReadAhead> read;

    // Under the lock.
    void Drop() {
        read.reset();
        statement.reset();
        if (db) sqlite3_close(db);
        db = nullptr;
    }
};

OpenedAhead& Ahead() {
    static OpenedAhead ahead;
    return ahead;
}

// The handle opened ahead for these settings, with what was read on it, or nullptr; waits while
// it is being opened. The lock taken here after the thread's release of it hands the handle over.
sqlite3* TakeOpenedAhead(const QString& connectionString, const TCipherSettings& cipher,
                         const QString& source, TADOConnection::Impl& impl) {
    OpenedAhead& a = Ahead();
    std::unique_lock<std::mutex> lock(a.mutex);
    a.done.wait(lock, [&] { return !a.pending; });
    if (!a.db || a.connectionString != connectionString || a.cipher.PageSize != cipher.PageSize ||
        a.cipher.KdfIter != cipher.KdfIter || a.source != source)
        return nullptr;
    if (!(StampOf(source) == a.stamp)) {
        a.Drop();
        return nullptr;
    }
    sqlite3* db = a.db;
    a.db = nullptr;
    if (a.statement) impl.Adopt(std::move(a.statement));
    impl.readAhead = std::move(a.read);
    return db;
}

// Reads the result of sql on the handle just opened, as a query's Open would; nullptr when it
// fails or would have to wait for a lock (the handle waits for none yet).
std::unique_ptr<ReadAhead> ReadAheadOn(sqlite3* db, const QString& sql,
                                       std::unique_ptr<Statement>& statement) {
    auto read = std::make_unique<ReadAhead>();
    read->text = sql;
    read->ownChanges = sqlite3_total_changes(db);
    read->dataVersion = DataVersion(db, 0);
    try {
        const Command c = Translate(sql);
        statement = PrepareStatement(db, c.sql);
        if (read->dataVersion < 0 || !ReadResult(db, *statement, c, read->snapshot)) {
            statement.reset();
            read.reset();
        }
    } catch (...) {
        statement.reset();
        read.reset();
    }
    return read;
}

} // namespace

bool TADOConnection::Impl::TakeReadAhead(sqlite3* db, const QString& text, Snapshot& out) {
    const std::unique_ptr<ReadAhead> read = std::move(readAhead);
    if (!read || read->text != text) return false;
    // Nothing written since: through this connection, by any other (the engine sees their
    // commits, also in a write-ahead log), or to the file past the engine.
    if (sqlite3_total_changes(db) != read->ownChanges || !(StampOf(read->source) == read->stamp))
        return false;
    const int64_t version = DataVersion(db, kBusyTimeoutMs);
    if (version < 0 || version != read->dataVersion) return false;
    out = std::move(read->snapshot);
    return true;
}

void TADOOpenAhead::Expect() {
    OpenedAhead& a = Ahead();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.pending = true;
}

void TADOOpenAhead::Run(const QString& connectionString, const TCipherSettings& cipher,
                        const QString& sql) {
    sqlite3* db = nullptr;
    std::unique_ptr<Statement> statement;
    std::unique_ptr<ReadAhead> read;
    const QString source = ConnectionStringValue(connectionString, QStringLiteral("Data Source"));
    FileStamp stamp = StampOf(source);
    // The handle changes threads once, while nothing else uses it.
    if (stamp.ok && sqlite3_threadsafe() != 0) {
        // A file locked by another program is not waited for here: the usual open waits for it,
        // once, and reports it.
        try {
            db = OpenEngine(source,
                            ConnectionStringValue(connectionString,
                                                  QStringLiteral("Jet OLEDB:Database Password")),
                            cipher, 0);
        } catch (...) {
            db = nullptr;
        }
        if (db && !sql.isEmpty()) {
            read = ReadAheadOn(db, sql, statement);
            if (read) {
                read->source = source;
                read->stamp = stamp;
            }
        }
        if (db) sqlite3_busy_timeout(db, kBusyTimeoutMs);
        if (db && !(StampOf(source) == stamp)) {
            read.reset();
            statement.reset();
            sqlite3_close(db);
            db = nullptr;
        }
    }
    OpenedAhead& a = Ahead();
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        a.Drop();
        a.db = db;
        a.statement = std::move(statement);
        a.read = std::move(read);
        a.connectionString = connectionString;
        a.cipher = cipher;
        a.source = source;
        a.stamp = stamp;
        a.pending = false;
    }
    a.done.notify_all();
}

void TADOOpenAhead::Cancel() {
    OpenedAhead& a = Ahead();
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        a.Drop();
        a.pending = false;
    }
    a.done.notify_all();
}

void TADOConnection::Open() {
    if (db_) return;
    const QString source = ConnectionStringValue(ConnectionString, QStringLiteral("Data Source"));
    const QString password =
        ConnectionStringValue(ConnectionString, QStringLiteral("Jet OLEDB:Database Password"));
    if (source.isEmpty())
        throw EOleException(QStringLiteral("The connection string names no database file."));
    if (sqlite3* db = TakeOpenedAhead(ConnectionString, Cipher, source, *impl_)) {
        db_ = db;
        return;
    }
    db_ = OpenEngine(source, password, Cipher, kBusyTimeoutMs);
}

void TADOConnection::Close() {
    if (!db_) return;
    impl_->Clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void TADOConnection::OpenAtCreation() {
    try {
        Open();
    } catch (const std::exception& e) {
        if (!ErrorHandler()) throw;
        ErrorHandler()(e);
    }
}

int64_t TADOConnection::Execute(const QString& sql) {
    Open();
    impl_->readAhead.reset(); // it may change what a query reads
    const Command c = Translate(sql);
    sqlite3_stmt* st = impl_->Prepare(db_, c.sql).stmt;
    ResetGuard guard{st};
    if (c.bindNumber) sqlite3_bind_int64(st, 1, c.number);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) EngineFail(db_);
    return sqlite3_changes(db_);
}

