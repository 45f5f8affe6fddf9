// Connection settings, the password setting, the making of a database, and the delivered files.

#include "../db/DbFixture.h"

#include <QDirIterator>
#include <QProcess>

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Every delivered path is built on the build folder taken from QUIZ_BINARY_DIR, so the
// DeliveredFiles and ConnectionString tests need that variable set to the build output.
QString BuildDir() {
    return QString::fromLocal8Bit(qgetenv("QUIZ_BINARY_DIR"));
}
QString DeliveredDb() {
    return BuildDir() + QStringLiteral("/tools/questiondb/db.DLL");
}
// The key folder keeps its trailing slash, like exeDir in the PasswordSetting test, because
// ReadDatabasePassword is given a folder and looks for db.key inside it.
QString DeliveredKeyDir() {
    return BuildDir() + QStringLiteral("/tools/questiondb/");
}

// Runs the sqlcipher command line on a file with the given SQL; its exit code and output.
std::pair<int, QString> Sqlcipher(const QString& file, const QString& sql) {
    // The file and the SQL go in as separate arguments, so no shell quoting is involved. On a 30
    // second timeout the result is -1 with empty output, which fails every check that expects exit
    // code 0.
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file, sql});
    if (!p.waitForFinished(30000)) return {-1, QString()};
    // Standard output and standard error are joined into one string, stdout first, so error text
    // such as "not a database" can be found by substring.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

QString KeyPragma(const QString& password) {
    QString p = password;
    p.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("PRAGMA key='") + p + QStringLiteral("';");
}

} // namespace

// The password is compared unquoted in field 8, and the split must give exactly 19 fields. So this
// test holds only while the delivered password contains no ';' or '"'.
TEST(ConnectionString, HasTheNineteenParametersWithTheDeliveredPassword) {
    const QString password = questiondb::ReadDatabasePassword(DeliveredKeyDir());
    const QString cs = questiondb::BuildConnectionString(password);
    EXPECT_EQ(cs.size(), 566);
    const QStringList parts = cs.split(QLatin1Char(';'));
    ASSERT_EQ(parts.size(), 19);
    EXPECT_EQ(parts[0], QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0"));
    EXPECT_EQ(parts[1], QStringLiteral("Password=\"\""));
    EXPECT_EQ(parts[3], QStringLiteral("Data Source=db.DLL"));
    EXPECT_EQ(parts[8], QStringLiteral("Jet OLEDB:Database Password=") + password);
    EXPECT_EQ(parts[16], QStringLiteral("Jet OLEDB:Don't Copy Locale on Compact=False"));
    EXPECT_EQ(parts[18], QStringLiteral("Jet OLEDB:SFP=False"));
    // Both programs set up the same way.
    TADOConnection a, b;
    questiondb::SetupConnection(a, password);
    questiondb::SetupConnection(b, password);
    EXPECT_EQ(a.ConnectionString, b.ConnectionString);
    EXPECT_EQ(a.Name, QStringLiteral("ADOConnection1"));
    EXPECT_EQ(a.Cipher.PageSize, 4096);
    EXPECT_EQ(a.Cipher.KdfIter, 64000);
}

// The list covers separators, quotes, spaces at either end, non-ASCII text and the empty password.
// Each must come back unchanged through ConnectionStringValue, and the Data Source and Engine Type
// fields must be left unaffected.
TEST(ConnectionString, AnyPasswordReadsBackUnchanged) {
    const QString passwords[] = {
        "plain", "with;semicolon", "with\"quote\"", "it's", "\"",      ";",
        "''",    " lead",          "trail ",        "a=b",  "\"\";\"", QStringLiteral("密码😀"),
        "",
    };
    for (const QString& pw : passwords) {
        const QString cs = questiondb::BuildConnectionString(pw);
        EXPECT_EQ(ConnectionStringValue(cs, QStringLiteral("Jet OLEDB:Database Password")), pw)
            << pw.toStdString();
        EXPECT_EQ(ConnectionStringValue(cs, QStringLiteral("Data Source")),
                  QStringLiteral("db.DLL"));
        EXPECT_EQ(ConnectionStringValue(cs, QStringLiteral("Jet OLEDB:Engine Type")),
                  QStringLiteral("5"));
    }
    // Worked example: a;"b contains both ';' and '"'. So the value is wrapped in double quotes and
    // the inner quote is doubled, giving "a;""b".
    const QString cs = questiondb::BuildConnectionString(QStringLiteral("a;\"b"));
    EXPECT_THAT(cs.toStdString(), HasSubstr("Jet OLEDB:Database Password=\"a;\"\"b\";"));
}

// The statements are compared character for character, including the two spaces in "select *
// from". FetchByNumberStatement puts the given text after = unquoted.
TEST(Statements, AreExactlyAsTheProgramsSendThem) {
    EXPECT_EQ(questiondb::SelectAllStatement(), QStringLiteral("select *  from 题"));
    EXPECT_EQ(questiondb::FetchByNumberStatement(QStringLiteral("12")),
              QStringLiteral("SELECT * from 题 where 编号=12"));
    EXPECT_EQ(questiondb::DeleteAllStatement(), QStringLiteral("Delete * from 题"));
    TADOConnection c;
    TADOQuery q;
    // The query must be tied to this connection and hold exactly one SQL line, which is the
    // select-all statement.
    questiondb::SetupQuestionQuery(q, c);
    EXPECT_EQ(q.Name, QStringLiteral("ADOQuery1"));
    EXPECT_EQ(q.Connection, &c);
    EXPECT_EQ(q.SQL().Count(), 1);
    EXPECT_EQ(q.SQL()[0], QStringLiteral("select *  from 题"));
}

// The same db.key is rewritten for each case. An empty want means the read must throw
// EPasswordSetting. One line is accepted with at most one trailing \n or \r\n, while a second
// line, a blank line, a bare \r and an empty file are refused.
TEST(PasswordSetting, ReadsOneLineFromDbKey) {
    QTemporaryDir dir;
    const QString exeDir = dir.path() + QLatin1Char('/');
    const QString file = exeDir + QStringLiteral("db.key");
    struct Case {
        QByteArray content;
        QString want; // empty: fails
    } cases[] = {
        {"secretA", "secretA"},
        {"secretA\n", "secretA"},
        {"secretA\r\n", "secretA"},
        {"  spaced pw ", "  spaced pw "},
        {"quo\"te;semi", "quo\"te;semi"},
        {"\xe5\xaf\x86\xe7\xa0\x81", QStringLiteral("密码")},
        {"secretA\n\n", ""},
        {"secretA\r", ""},
        {"secretA\nsecretB", ""},
        {"\n", ""},
        {"", ""},
        {"secret\xff", ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.content.toStdString());
        WriteBytes(file, tc.content);
        if (!tc.want.isEmpty()) {
            EXPECT_EQ(questiondb::ReadDatabasePassword(exeDir), tc.want);
            continue;
        }
        try {
            questiondb::ReadDatabasePassword(exeDir);
            ADD_FAILURE() << "no exception";
        } catch (const EPasswordSetting& e) {
            // The message must name the key file but must not echo its content; every refused
            // content holding text contains "secret".
            EXPECT_THAT(e.Message().toStdString(), HasSubstr(file.toStdString()));
            EXPECT_THAT(e.Message().toStdString(), Not(HasSubstr("secret")));
        }
    }
    // Missing, and a folder in its place.
    QFile::remove(file);
    // After the file is removed, reading must still throw. A folder created under the same name
    // must also be refused, and the message must still give the path.
    EXPECT_THROW(questiondb::ReadDatabasePassword(exeDir), EPasswordSetting);
    QDir().mkdir(file);
    try {
        questiondb::ReadDatabasePassword(exeDir);
        ADD_FAILURE() << "no exception";
    } catch (const EPasswordSetting& e) {
        EXPECT_THAT(e.Message().toStdString(), HasSubstr(file.toStdString()));
    }
}

TEST(DeliveredFiles, KeyFileIsTheOwnersOnly) {
    struct stat st {};
    // Only the permission bits are compared: masking with 0777 drops the file-type bits, leaving
    // owner read and write only.
    ASSERT_EQ(::stat(QFile::encodeName(DeliveredKeyDir() + "db.key").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DeliveredFiles, SqlcipherOpensTheDatabaseWithKeyAndPageSizeOnly) {
    const QString password = questiondb::ReadDatabasePassword(DeliveredKeyDir());
    const QString db = DeliveredDb();
    ASSERT_TRUE(QFileInfo::exists(db));
    // The delivered bank is hashed before the three command-line runs and checked again at the
    // end, so opening it, even unsuccessfully, must not change a byte.
    const QByteArray before = FileHash(db);
    auto [rc, out] =
        Sqlcipher(db, KeyPragma(password) + QStringLiteral("PRAGMA cipher_page_size=4096;"
                                                           "SELECT count(*) FROM 题;"
                                                           "PRAGMA table_info('题');"));
    EXPECT_EQ(rc, 0) << out.toStdString();
    // The expected output is the count line followed by three table_info rows in the form
    // cid|name|type|notnull|default|pk, so only 编号 is the primary key.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    EXPECT_GE(lines[0].toInt(), 25);
    EXPECT_EQ(lines[1], QStringLiteral("0|编号|INTEGER|0||1"));
    EXPECT_EQ(lines[2], QStringLiteral("1|题目|TEXT|0||0"));
    EXPECT_EQ(lines[3], QStringLiteral("2|答案|TEXT|0||0"));

    // Not without the key, and not with the key at the default page size.
    auto [rc2, out2] = Sqlcipher(db, QStringLiteral("SELECT count(*) FROM 题;"));
    EXPECT_NE(rc2, 0);
    EXPECT_THAT(out2.toStdString(), HasSubstr("not a database"));
    auto [rc3, out3] =
        Sqlcipher(db, KeyPragma(password) + QStringLiteral("SELECT count(*) FROM 题;"));
    EXPECT_NE(rc3, 0);
    EXPECT_EQ(FileHash(db), before);
}

// Adds nothing to DbFixture; the name groups the creation tests that use its folder, path_ and
// MakeDb.
class CreateTest : public DbFixture {};

TEST_F(CreateTest, SampleDatabaseHasTheLayoutAndTheSamples) {
    const auto& samples = questiondb::SampleQuestions();
    EXPECT_GE(samples.size(), 25u);
    EXPECT_LE(samples.size(), 40u);
    // At least one sample must contain \r\n, so the round trip below shows that line breaks
    // survive storage.
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](const auto& s) {
        return s.first.contains(QStringLiteral("\r\n")) ||
               s.second.contains(QStringLiteral("\r\n"));
    }));
    MakeDb(samples);
    RawDb raw(path_, kTestPassword);
    EXPECT_THAT(raw.Scalar("SELECT sql FROM sqlite_master WHERE name='题'"),
                HasSubstr("编号 INTEGER PRIMARY KEY AUTOINCREMENT"));
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM 题"), std::to_string(samples.size()));

    // Both programs' opening, from the working directory, by bare name.
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    {
        TADOConnection c;
        TADOQuery q;
        questiondb::SetupConnection(c, kTestPassword);
        questiondb::SetupQuestionQuery(q, c);
        questiondb::OpenAtCreation(c, q);
        ASSERT_EQ(q.RecordCount(), int(samples.size()));
        for (int i = 0; i < q.RecordCount(); ++i) {
            // Record numbers are 1-based. Record i+1 must hold sample i, so the samples are read
            // back in the order they were inserted.
            q.SetRecNo(i + 1);
            EXPECT_EQ(q.FieldByName(QStringLiteral("题目"))->AsString(), samples[size_t(i)].first);
            EXPECT_EQ(q.FieldByName(QStringLiteral("答案"))->AsString(), samples[size_t(i)].second);
        }
    }
    QDir::setCurrent(oldCwd);

    // The command line reads it with the key and the page size.
    auto [rc, out] = Sqlcipher(path_, KeyPragma(kTestPassword) +
                                          QStringLiteral("PRAGMA cipher_page_size=4096;"
                                                         "SELECT 答案 FROM 题 WHERE 编号=1;"));
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_EQ(out.trimmed(), samples[0].second);
}

TEST_F(CreateTest, NeverOverwritesAnExistingFile) {
    WriteBytes(path_, "keep me");
    // An existing file of any content makes creation throw, and its bytes must stay as they were.
    EXPECT_THROW(questiondb::CreateQuestionDatabase(path_, kTestPassword), Exception);
    QFile f(path_);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    // An unwritable place leaves nothing behind.
    const QString inMissingDir = dir_.filePath(QStringLiteral("no/such/db.DLL"));
    EXPECT_THROW(questiondb::CreateQuestionDatabase(inMissingDir, kTestPassword), Exception);
    EXPECT_FALSE(QFileInfo::exists(inMissingDir));
}

TEST_F(CreateTest, EmptyDatabaseOpensWithNoRecord) {
    // MakeDb with no samples gives the empty bank. Opening it through the same setup and
    // OpenAtCreation must give zero records.
    MakeDb();
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    questiondb::OpenAtCreation(c, q);
    EXPECT_EQ(q.RecordCount(), 0);
}

// Runs the bank tool in the test's folder; its exit code and what it wrote to stderr. A prefix
// is a command that runs it (as another user, under a limit).
class ToolTest : public DbFixture {
protected:
    // The tool built beside the delivered bank, which every ToolTest run starts.
    static QString Tool() {
        return BuildDir() + QStringLiteral("/tools/questiondb/make_question_db");
    }
    // The first word of prefix plus tool becomes the program; the rest, then the tool and args,
    // become its arguments. Leak detection is turned off so a sanitizer build does not change the
    // exit codes checked exactly below. Only stderr is returned.
    std::pair<int, QString> Run(const QStringList& args, const QStringList& prefix = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir_.path());
        QStringList command = prefix;
        command << Tool() << args;
        p.start(command.takeFirst(), command);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
    // Everything in the test's folder, hidden files included.
    QStringList Tree() const {
        QStringList names;
        QDirIterator it(dir_.path(),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) names << QDir(dir_.path()).relativeFilePath(it.next());
        names.sort();
        return names;
    }
    // The key is written with one trailing \n, which ReadDatabasePassword accepts, as the
    // PasswordSetting test shows.
    void WriteKey(const QString& folder) {
        ASSERT_TRUE(QDir(dir_.path()).mkpath(folder));
        WriteBytes(QDir(dir_.filePath(folder)).filePath(QStringLiteral("db.key")),
                   kTestPassword.toUtf8() + "\n");
    }
    // Opens a made bank directly with the test password and returns its row count as text.
    std::string Count(const QString& file) {
        return RawDb(file, kTestPassword).Scalar("SELECT count(*) FROM 题");
    }
};

TEST_F(ToolTest, FindsTheKeyInTheFolderHoweverItIsWritten) {
    // No key file: fails, names the file, and makes nothing.
    {
        // With no keys folder the tool must exit with 1 and name keys/db.key as given, relative.
        // It must make nothing.
        auto [rc, err] = Run({QStringLiteral("keys"), QStringLiteral("new.DLL")});
        EXPECT_EQ(rc, 1);
        EXPECT_THAT(err.toStdString(), HasSubstr("keys/db.key"));
        EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("new.DLL"))));
    }
    WriteKey(QStringLiteral("keys"));
    const std::string samples = std::to_string(questiondb::SampleQuestions().size());
    struct Case {
        QString folder, file;
        bool empty;
    };
    // The folder is written plain, with a trailing slash, with ./ and a double slash, and as an
    // absolute path. The target is relative, inside keys, or absolute, and --empty alternates
    // across the cases.
    const Case cases[] = {
        {QStringLiteral("keys"), QStringLiteral("a.DLL"), false},
        {QStringLiteral("keys/"), QStringLiteral("b.DLL"), true},
        {QStringLiteral("./keys//"), QStringLiteral("keys/c.DLL"), false},
        {dir_.filePath(QStringLiteral("keys")), dir_.filePath(QStringLiteral("d.DLL")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString() + " " + c.file.toStdString());
        QStringList args{c.folder, c.file};
        if (c.empty) args << QStringLiteral("--empty");
        auto [rc, err] = Run(args);
        EXPECT_EQ(rc, 0) << err.toStdString();
        // Relative targets are resolved against the test folder, the tool's working directory.
        // Each bank holds either no rows or every sample.
        EXPECT_EQ(Count(QDir(dir_.path()).absoluteFilePath(c.file)), c.empty ? "0" : samples);
    }
    // Nothing but the banks made: no temporary file left beside them.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString(),
              "a.DLL b.DLL d.DLL");
}

// An existing file, a bank or not, is refused and left byte for byte as it was.
TEST_F(ToolTest, RefusesAnExistingFile) {
    WriteKey(QStringLiteral("keys"));
    // A real bank with one record at path_ and a plain text file are both targets. Each is tried
    // with and without --empty.
    MakeDb({{QStringLiteral("留着"), QStringLiteral("我")}});
    const QString other = dir_.filePath(QStringLiteral("notes.txt"));
    WriteBytes(other, "keep me");
    for (const QString& target : {path_, other}) {
        for (const bool empty : {false, true}) {
            SCOPED_TRACE(target.toStdString() + (empty ? " --empty" : ""));
            const QByteArray before = FileHash(target);
            QStringList args{QStringLiteral("keys"), target};
            if (empty) args << QStringLiteral("--empty");
            auto [rc, err] = Run(args);
            EXPECT_EQ(rc, 1);
            // The refusal must name the target as given, followed by "already exists", and the
            // hash must be unchanged.
            EXPECT_THAT(err.toStdString(), HasSubstr(target.toStdString() + " already exists"));
            EXPECT_EQ(FileHash(target), before);
        }
    }
    // The bank is still readable and still has its single record after four refused runs.
    EXPECT_EQ(Count(path_), "1");
}

// Where the bank cannot be made the tool gives the system's reason, exits with 1 and leaves
// nothing behind: no file, no journal.
TEST_F(ToolTest, GivesTheSystemsReasonAndLeavesNothing) {
    WriteKey(QStringLiteral("keys"));
    WriteBytes(dir_.filePath(QStringLiteral("notes.txt")), "keep me");
    // Files end at 4096 bytes, and a longer write fails instead of ending the tool.
    const QStringList limited = {QStringLiteral("sh"), QStringLiteral("-c"),
                                 QStringLiteral("trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"")};
    struct Case {
        QString target;
        QStringList prefix;
        QString reason;
    };
    // These cover a missing relative folder, a plain file used as a folder, a missing absolute
    // folder, and a file that grows past the size limit.
    const Case cases[] = {
        {QStringLiteral("none/db.DLL"), {}, QStringLiteral("No such file or directory")},
        {QStringLiteral("notes.txt/db.DLL"), {}, QStringLiteral("Not a directory")},
        {dir_.filePath(QStringLiteral("none/db.DLL")),
         {},
         QStringLiteral("No such file or directory")},
        // Made, then refused at its second page: removed again.
        {QStringLiteral("big.DLL"), limited, QStringLiteral("File too large")},
    };
    // One snapshot is taken before all cases. Each failed run must leave the folder exactly as it
    // was, including no half-written bank or journal after the big.DLL case.
    const QStringList before = Tree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        auto [rc, err] = Run({QStringLiteral("keys"), c.target}, c.prefix);
        EXPECT_EQ(rc, 1);
        // The message is exact: the target as given, in double quotes, then the system's reason
        // and a full stop.
        EXPECT_EQ(err, QStringLiteral("Cannot create \"%1\": %2.\n").arg(c.target, c.reason));
        EXPECT_EQ(Tree(), before);
    }
}

// A folder without write permission. Root may write anywhere, so as root the tool runs as
// nobody.
TEST_F(ToolTest, ReadOnlyFolderIsPermissionDenied) {
    WriteKey(QStringLiteral("keys"));
    // Changes the mode of a path inside the test folder and returns chmod's result, 0 on success.
    auto mode = [&](const QString& name, mode_t m) {
        return chmod(QFile::encodeName(QDir(dir_.path()).filePath(name)).constData(), m);
    };
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("ro")));
    ASSERT_EQ(mode(QStringLiteral("ro"), 0555), 0);
    QStringList prefix;
    // Running as user and group 65534 with no extra groups needs the test folder and keys
    // traversable and the key readable by others. The modes are opened up first for that reason.
    if (geteuid() == 0) {
        prefix = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                             QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                             QStringLiteral("--")};
        ASSERT_EQ(mode(QStringLiteral("."), 0755), 0);
        ASSERT_EQ(mode(QStringLiteral("keys"), 0755), 0);
        ASSERT_EQ(mode(QStringLiteral("keys/db.key"), 0644), 0);
        QProcess probe;
        probe.setWorkingDirectory(dir_.path());
        // Before the real run, checks as that user that the tool can be executed and the key read.
        // If not, ro is made writable again before skipping.
        probe.start(prefix.front(),
                    prefix.mid(1) + QStringList{QStringLiteral("test"), QStringLiteral("-x"),
                                                Tool(), QStringLiteral("-a"), QStringLiteral("-r"),
                                                QStringLiteral("keys/db.key")});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0) {
            mode(QStringLiteral("ro"), 0755);
            GTEST_SKIP() << "cannot run the tool as nobody here: "
                         << probe.readAllStandardError().toStdString()
                         << probe.errorString().toStdString();
        }
    }
    const QStringList before = Tree();
    auto [rc, err] = Run({QStringLiteral("keys"), QStringLiteral("ro/db.DLL")}, prefix);
    // ro is made writable again straight after the run, before any check, so later cleanup of the
    // test folder can proceed whatever the checks find.
    mode(QStringLiteral("ro"), 0755);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(err, QStringLiteral("Cannot create \"ro/db.DLL\": Permission denied.\n"));
    EXPECT_EQ(Tree(), before);
}
