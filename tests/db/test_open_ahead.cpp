// A connection opened ahead on another thread: taken by the first Open() with the same settings
// while the file is unchanged; in every other case the usual open, with its usual errors.

#include "DbFixture.h"

#include <QFileInfo>
#include <gmock/gmock.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

std::atomic<std::thread::id> gCounted{};
std::atomic<int> gKeys{0};

} // namespace

// Counts the key derivations asked for on the counted thread, then hands on to SQLCipher.
extern "C" int sqlite3_key(sqlite3* db, const void* key, int size) {
    using Key = int (*)(sqlite3*, const void*, int);
    static const Key real = reinterpret_cast<Key>(dlsym(RTLD_NEXT, "sqlite3_key"));
    if (std::this_thread::get_id() == gCounted.load()) ++gKeys;
    return real(db, key, size);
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

    // Opens ahead on a thread for these settings, as the program does at its start.
    void RunAhead(const QString& connectionString) {
        TADOOpenAhead::Expect();
        std::thread([=] {
            TADOOpenAhead::Run(connectionString, questiondb::CipherSettings());
        }).join();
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

} // namespace
