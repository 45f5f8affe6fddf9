// A connection opened ahead on another thread: taken by the first Open() with the same settings
// while the file is unchanged; in every other case the usual open, with its usual errors. The
// table read ahead on it: taken by the first query of the same statement while nothing has been
// written since; in every other case the usual read, with its usual errors.

#include "DbFixture.h"

#include <QFileInfo>
#include <gmock/gmock.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

std::atomic<std::thread::id> gCounted{};
std::atomic<int> gKeys{0};
std::atomic<int> gSteps{0};

} // namespace

// Counts the key derivations asked for on the counted thread, then hands on to SQLCipher.
extern "C" int sqlite3_key(sqlite3* db, const void* key, int size) {
    using Key = int (*)(sqlite3*, const void*, int);
    static const Key real = reinterpret_cast<Key>(dlsym(RTLD_NEXT, "sqlite3_key"));
    if (std::this_thread::get_id() == gCounted.load()) ++gKeys;
    return real(db, key, size);
}

// Counts the steps of statements other than pragmas on the counted thread.
extern "C" int sqlite3_step(sqlite3_stmt* st) {
    using Step = int (*)(sqlite3_stmt*);
    static const Step real = reinterpret_cast<Step>(dlsym(RTLD_NEXT, "sqlite3_step"));
    if (std::this_thread::get_id() == gCounted.load()) {
        const char* sql = st ? sqlite3_sql(st) : nullptr;
        if (sql && std::strncmp(sql, "PRAGMA", 6) != 0) ++gSteps;
    }
    return real(st);
}

namespace {

// Busy waits that take no time: the default file system layer with a sleep that only counts,
// per thread, and returns at once. The engine's busy handler counts out its timeout in the
// sleeps it asks for, so a wait gives the same number of sleeps each time.
thread_local int tSleeps = 0;
sqlite3_vfs gCountingVfs;

int CountingSleep(sqlite3_vfs*, int microseconds) {
    ++tSleeps;
    return microseconds;
}

void UseCountingSleeps() {
    [[maybe_unused]] static const bool installed = [] {
        gCountingVfs = *sqlite3_vfs_find(nullptr);
        gCountingVfs.zName = "counting-sleeps";
        gCountingVfs.xSleep = CountingSleep;
        return sqlite3_vfs_register(&gCountingVfs, 1) == SQLITE_OK;
    }();
    ASSERT_TRUE(installed);
}

struct stat Stamp(const QString& path) {
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    return st;
}

void SetModified(const QString& path, timespec when) {
    const timespec times[2] = {when, when};
    EXPECT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class OpenAhead : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        MakeDb({{QStringLiteral("问题"), QStringLiteral("答案")}});
        Setup(connection_, query_);
    }
    void TearDown() override { TADOOpenAhead::Cancel(); }

    // Opens ahead on a thread for these settings and reads the table, as the program does at its
    // start.
    void RunAhead(const QString& connectionString,
                  const QString& sql = questiondb::SelectAllStatement()) {
        TADOOpenAhead::Expect();
        std::thread([=] {
            TADOOpenAhead::Run(connectionString, questiondb::CipherSettings(), sql);
        }).join();
    }
    // The steps of statements that open() took on this thread.
    static int StepsOf(const std::function<void()>& open) {
        gCounted = std::this_thread::get_id();
        gSteps = 0;
        open();
        gCounted = std::thread::id();
        return gSteps;
    }
    int OpenQueryCountingSteps() {
        return StepsOf([this] { query_.Open(); });
    }
    // The table as another program reads it now.
    std::vector<QStringList> TableNow() {
        return RawDb(path_, kTestPassword).Rows(questiondb::SelectAllStatement().toStdString());
    }
    // Opens the connection on this thread; the key derivations it asked for itself.
    int OpenCountingKeys() {
        gCounted = std::this_thread::get_id();
        gKeys = 0;
        connection_.Open();
        gCounted = std::thread::id();
        return gKeys;
    }
    QString FirstQuestion() {
        query_.Open();
        return query_.FieldByName(questiondb::kQuestion)->AsString();
    }

    TADOConnection connection_;
    TADOQuery query_;
};

TEST_F(OpenAhead, SameSettingsTakeTheHandle) {
    RunAhead(connection_.ConnectionString);
    EXPECT_EQ(OpenCountingKeys(), 0);
    EXPECT_EQ(FirstQuestion(), QStringLiteral("问题"));
    // Taken once: a second connection opens on its own.
    TADOConnection other;
    other.ConnectionString = connection_.ConnectionString;
    other.Cipher = connection_.Cipher;
    gCounted = std::this_thread::get_id();
    gKeys = 0;
    other.Open();
    gCounted = std::thread::id();
    EXPECT_GE(gKeys.load(), 1);
}

// Open() that comes while the thread is still at work waits for it.
TEST_F(OpenAhead, OpenWaitsForTheThread) {
    TADOOpenAhead::Expect();
    std::thread worker([cs = connection_.ConnectionString] {
        TADOOpenAhead::Run(cs, questiondb::CipherSettings());
    });
    EXPECT_EQ(OpenCountingKeys(), 0);
    worker.join();
    EXPECT_EQ(FirstQuestion(), QStringLiteral("问题"));
}

TEST_F(OpenAhead, OtherSettingsOpenAsUsual) {
    RunAhead(ConnectionString(path_, QStringLiteral("another password")));
    EXPECT_GE(OpenCountingKeys(), 1);
    EXPECT_EQ(FirstQuestion(), QStringLiteral("问题"));

    // Opened ahead with other cipher settings that fit the key as well.
    connection_.Close();
    TADOOpenAhead::Expect();
    std::thread([cs = connection_.ConnectionString] {
        TADOOpenAhead::Run(cs, TCipherSettings{4096, 0});
    }).join();
    EXPECT_GE(OpenCountingKeys(), 1);
    EXPECT_EQ(FirstQuestion(), QStringLiteral("问题"));
}

// The file changed after it was opened ahead: the usual open sees the file as it is now.
TEST_F(OpenAhead, ChangedFileOpensAsUsual) {
    RunAhead(connection_.ConnectionString);
    const timespec before = Stamp(path_).st_mtim;
    {
        RawDb raw(path_, kTestPassword);
        raw.Exec("UPDATE 题 SET 题目 = '新问题'");
    }
    // The clock of the file system may not have moved on since the file was made.
    SetModified(path_, timespec{before.tv_sec + 1, before.tv_nsec});
    EXPECT_GE(OpenCountingKeys(), 1);
    EXPECT_EQ(FirstQuestion(), QStringLiteral("新问题"));
}

TEST_F(OpenAhead, ReplacedFileOpensAsUsual) {
    RunAhead(connection_.ConnectionString);
    const QString other = dir_.filePath(QStringLiteral("other.DLL"));
    questiondb::CreateQuestionDatabase(other, kTestPassword, {{QStringLiteral("别的"), {}}});
    // Same size and modification time, another file.
    const timespec modified = Stamp(path_).st_mtim;
    ASSERT_EQ(QFileInfo(other).size(), QFileInfo(path_).size());
    ASSERT_EQ(
        std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path_).constData()), 0);
    SetModified(path_, modified);
    EXPECT_GE(OpenCountingKeys(), 1);
    EXPECT_EQ(FirstQuestion(), QStringLiteral("别的"));
}

// Every failure is the usual one, raised where the usual open raises it.
TEST_F(OpenAhead, FailuresComeFromTheUsualOpen) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> change; // after the open ahead
        const char* message;
    };
    const Case cases[] = {
        {"removed", [](const QString& p) { QFile::remove(p); }, "Could not find file"},
        {"emptied", [](const QString& p) { WriteBytes(p, {}); }, "is empty, not a database file"},
        {"a folder",
         [](const QString& p) {
             QFile::remove(p);
             QDir().mkdir(p);
         },
         "is a folder, not a database file"},
        {"foreign", [](const QString& p) { WriteBytes(p, QByteArray(8192, 'x')); },
         "the database password is wrong"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (QFileInfo(path_).isDir()) QDir(path_).removeRecursively();
        QFile::remove(path_);
        MakeDb();
        TADOConnection connection;
        connection.ConnectionString = connection_.ConnectionString;
        connection.Cipher = connection_.Cipher;
        RunAhead(connection.ConnectionString);
        c.change(path_);
        try {
            connection.Open();
            ADD_FAILURE() << "opened";
        } catch (const EOleException& e) {
            EXPECT_THAT(e.Message().toStdString(), ::testing::HasSubstr(c.message));
        }
        EXPECT_FALSE(connection.Connected());
    }
}

// Another program holds the file exclusively: opening ahead does not wait for the lock, the
// usual open waits out one busy timeout and reports it, and the query's one more attempt waits
// once more. Opening ahead adds no wait of its own.
TEST_F(OpenAhead, LockedFileIsWaitedForOnlyByTheUsualOpens) {
    UseCountingSleeps();
    RawDb holder(path_, kTestPassword);
    holder.Exec("BEGIN EXCLUSIVE");
    auto openFails = [](const std::function<void()>& open) {
        tSleeps = 0;
        try {
            open();
            ADD_FAILURE() << "opened";
        } catch (const EOleException& e) {
            EXPECT_THAT(e.Message().toStdString(), ::testing::HasSubstr("database is locked"));
        }
        return tSleeps;
    };
    // One busy wait of an open without anything done ahead.
    TADOConnection plain;
    plain.ConnectionString = connection_.ConnectionString;
    plain.Cipher = connection_.Cipher;
    const int oneWait = openFails([&] { plain.Open(); });
    ASSERT_GT(oneWait, 0);

    int aheadSleeps = -1;
    TADOOpenAhead::Expect();
    std::thread([&, cs = connection_.ConnectionString] {
        tSleeps = 0;
        TADOOpenAhead::Run(cs, questiondb::CipherSettings());
        aheadSleeps = tSleeps;
    }).join();
    EXPECT_EQ(aheadSleeps, 0);
    EXPECT_EQ(openFails([&] { connection_.Open(); }), oneWait);
    EXPECT_FALSE(connection_.Connected());
    EXPECT_EQ(openFails([&] { query_.Open(); }), oneWait);
    EXPECT_FALSE(query_.Active());

    // Once the lock is gone the next open goes through.
    holder.Exec("COMMIT");
    EXPECT_EQ(FirstQuestion(), QStringLiteral("问题"));
}

// A lock held only while opening ahead: the usual open finds the file free and opens it.
TEST_F(OpenAhead, LockGoneByTheUsualOpenOpens) {
    UseCountingSleeps();
    {
        RawDb holder(path_, kTestPassword);
        holder.Exec("BEGIN EXCLUSIVE");
        RunAhead(connection_.ConnectionString);
        holder.Exec("COMMIT");
    }
    tSleeps = 0;
    EXPECT_GE(OpenCountingKeys(), 1);
    EXPECT_EQ(tSleeps, 0);
    EXPECT_EQ(FirstQuestion(), QStringLiteral("问题"));
}

// What failed ahead (no file, wrong password) fails the same way in the usual open.
TEST_F(OpenAhead, FailedAheadOpensAsUsual) {
    const QString wrong = ConnectionString(path_, QStringLiteral("wrong"));
    RunAhead(wrong);
    TADOConnection connection;
    connection.ConnectionString = wrong;
    connection.Cipher = questiondb::CipherSettings();
    EXPECT_THROW(connection.Open(), EOleException);

    QFile::remove(path_);
    RunAhead(connection_.ConnectionString);
    MakeDb({{QStringLiteral("后来"), {}}});
    EXPECT_GE(OpenCountingKeys(), 1);
    EXPECT_EQ(FirstQuestion(), QStringLiteral("后来"));
}

// The first query of the statement read ahead takes its result and steps nothing here; it is
// taken once.
TEST_F(OpenAhead, TableReadAheadIsTakenByTheFirstQuery) {
    RunAhead(connection_.ConnectionString);
    EXPECT_EQ(OpenCountingKeys(), 0);
    EXPECT_EQ(OpenQueryCountingSteps(), 0);
    const std::vector<QStringList> table = TableNow();
    EXPECT_EQ(Rows(query_), table);
    EXPECT_EQ(query_.State(), dsBrowse);
    EXPECT_EQ(query_.RecNo(), 1);
    query_.Close();
    EXPECT_GT(OpenQueryCountingSteps(), 0);
    EXPECT_EQ(Rows(query_), table);
}

// The same statement on another connection, or another statement, reads as usual; the first
// query's other statement drops what was read ahead.
TEST_F(OpenAhead, OtherStatementsReadAsUsual) {
    RunAhead(connection_.ConnectionString);
    EXPECT_EQ(OpenCountingKeys(), 0);
    TADOConnection other;
    TADOQuery otherQuery;
    Setup(other, otherQuery);
    EXPECT_GT(StepsOf([&] { otherQuery.Open(); }), 0);
    EXPECT_EQ(Rows(otherQuery), TableNow());

    query_.SQL().Clear();
    query_.SQL().Add(questiondb::FetchByNumberStatement(QStringLiteral("1")));
    EXPECT_GT(OpenQueryCountingSteps(), 0);
    EXPECT_EQ(query_.FieldByName(questiondb::kQuestion)->AsString(), QStringLiteral("问题"));
    query_.Close();
    questiondb::SetupQuestionQuery(query_, connection_);
    EXPECT_GT(OpenQueryCountingSteps(), 0);
    EXPECT_EQ(Rows(query_), TableNow());
}

// Written between the read ahead and the query's open, by another program or through the
// connection itself, before or after the connection took the handle: the query reads the table
// as it is then, here. Changes that keep the file's stamp (same file and size, the modification
// time put back) are seen too.
TEST_F(OpenAhead, ChangesAfterTheReadAheadAreRead) {
    using Change = std::function<void(TADOConnection&)>;
    const auto keepingStamp = [this](Change change) {
        return [this, change](TADOConnection& c) {
            const struct stat before = Stamp(path_);
            change(c);
            SetModified(path_, before.st_mtim);
            const struct stat after = Stamp(path_);
            ASSERT_EQ(after.st_ino, before.st_ino);
            ASSERT_EQ(after.st_size, before.st_size);
        };
    };
    const auto otherProgram = [this](const char* sql) {
        return [this, sql](TADOConnection&) { RawDb(path_, kTestPassword).Exec(sql); };
    };
    struct Case {
        const char* name;
        bool afterConnectionOpen;
        Change change;
        size_t records;
    };
    const Case cases[] = {
        {"changed, stamp kept", false, keepingStamp(otherProgram("UPDATE 题 SET 答案 = '改过'")),
         1},
        {"changed, stamp kept, after the open", true,
         keepingStamp(otherProgram("UPDATE 题 SET 题目 = '又改'")), 1},
        {"added, stamp kept", false,
         keepingStamp(otherProgram("INSERT INTO 题 (题目) VALUES ('新的')")), 2},
        {"deleted through the connection, stamp kept", true,
         keepingStamp([](TADOConnection& c) { c.Execute(questiondb::DeleteAllStatement()); }), 0},
        {"only touched, after the open", true,
         [this](TADOConnection&) {
             const timespec t = Stamp(path_).st_mtim;
             SetModified(path_, timespec{t.tv_sec + 1, t.tv_nsec});
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path_);
        MakeDb({{QStringLiteral("问题"), QStringLiteral("答案")}});
        TADOConnection connection;
        TADOQuery query;
        Setup(connection, query);
        RunAhead(connection.ConnectionString);
        if (!c.afterConnectionOpen) c.change(connection);
        gCounted = std::this_thread::get_id();
        gKeys = 0;
        connection.Open();
        gCounted = std::thread::id();
        EXPECT_EQ(gKeys.load(), 0); // the handle opened ahead, whatever is read on it
        if (c.afterConnectionOpen) c.change(connection);
        EXPECT_GT(StepsOf([&] { query.Open(); }), 0);
        const std::vector<QStringList> table = TableNow();
        EXPECT_EQ(table.size(), c.records);
        EXPECT_EQ(Rows(query), table);
    }
}

// A bank in write-ahead-log mode, another program holding it open: its commit changes the log,
// not the file, and the query still reads it.
TEST_F(OpenAhead, ChangeInTheWriteAheadLogIsRead) {
    RawDb other(path_, kTestPassword);
    ASSERT_EQ(other.Scalar("PRAGMA journal_mode = WAL"), "wal");
    RunAhead(connection_.ConnectionString);
    const struct stat before = Stamp(path_);
    other.Exec("UPDATE 题 SET 答案 = '日志里的'");
    const struct stat after = Stamp(path_);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(OpenCountingKeys(), 0);
    EXPECT_GT(OpenQueryCountingSteps(), 0);
    EXPECT_EQ(query_.FieldByName(questiondb::kAnswer)->AsString(), QStringLiteral("日志里的"));
}

// Whatever fails about the table comes from the usual read, as it would without the work ahead:
// a read ahead that failed, and a file that another program locked after the read ahead (waited
// for as the usual read waits for it).
TEST_F(OpenAhead, TableReadFailuresComeFromTheUsualRead) {
    UseCountingSleeps();
    RawDb(path_, kTestPassword).Exec("ALTER TABLE 题 RENAME TO 旧题");
    RunAhead(connection_.ConnectionString);
    EXPECT_EQ(OpenCountingKeys(), 0);
    TADOConnection plain;
    TADOQuery plainQuery;
    Setup(plain, plainQuery);
    QString plainMessage;
    try {
        plainQuery.Open();
    } catch (const EOleException& e) {
        plainMessage = e.Message();
    }
    EXPECT_THAT(plainMessage.toStdString(), ::testing::HasSubstr("no such table"));
    try {
        query_.Open();
        ADD_FAILURE() << "opened";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), plainMessage);
    }
    EXPECT_FALSE(query_.Active());
    RawDb(path_, kTestPassword).Exec("ALTER TABLE 旧题 RENAME TO 题");

    connection_.Close();
    RunAhead(connection_.ConnectionString);
    EXPECT_EQ(OpenCountingKeys(), 0);
    TADOConnection plainAgain;
    Setup(plainAgain, plainQuery);
    plainAgain.Open();
    RawDb holder(path_, kTestPassword);
    holder.Exec("BEGIN EXCLUSIVE");
    const auto sleepsOfAFailedOpen = [](TADOQuery& q) {
        tSleeps = 0;
        try {
            q.Open();
            ADD_FAILURE() << "opened";
        } catch (const EOleException& e) {
            EXPECT_THAT(e.Message().toStdString(), ::testing::HasSubstr("database is locked"));
        }
        return tSleeps;
    };
    // The usual read on its open connection; the one on the handle opened ahead waits as well,
    // and no longer (its statement is described already, so only the step waits).
    const int usualWait = sleepsOfAFailedOpen(plainQuery);
    ASSERT_GT(usualWait, 0);
    const int wait = sleepsOfAFailedOpen(query_);
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, usualWait);
    EXPECT_FALSE(query_.Active());
    holder.Exec("COMMIT");
    EXPECT_GT(OpenQueryCountingSteps(), 0);
    EXPECT_EQ(Rows(query_), TableNow());
}

} // namespace
