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
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, &tail) != SQLITE_OK)
        EngineFail(db);
    if (!stmt)
        throw EOleException(QStringLiteral("Command text was not set for the command object."));
    for (const char* p = tail; p && *p; ++p) {
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            sqlite3_finalize(stmt);
            throw EOleException(QStringLiteral("Characters found after end of SQL statement."));
        }
    }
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

void TADOConnection::Impl::Clear() {
    for (auto& s : cache) sqlite3_finalize(s->stmt);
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
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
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
    a.done.wait(lock, [&] { return !a.pending; });
    if (!a.db || a.connectionString != connectionString || a.cipher.PageSize != cipher.PageSize ||
        a.cipher.KdfIter != cipher.KdfIter || a.source != source)
        return nullptr;
    sqlite3* db = a.db;
    a.db = nullptr;
    if (!(StampOf(source) == a.stamp)) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace

void TADOOpenAhead::Expect() {
    OpenedAhead& a = Ahead();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.pending = true;
}

void TADOOpenAhead::Run(const QString& connectionString, const TCipherSettings& cipher) {
    sqlite3* db = nullptr;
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

