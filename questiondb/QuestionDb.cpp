/*
 * Builds the statement texts, the connection settings and the password reading that both programs
 * share, and creates a new encrypted question database from scratch. A connection is set up from a
 * password read from db.key, then the query is bound to it, then both are opened, in that order.
 * CreateQuestionDatabase bypasses the connection layer and talks to SQLCipher directly. It keys
 * the file, creates the table and inserts every record in one transaction, and on any failure it
 * deletes only the file it made itself.
 */
#include "questiondb/QuestionDb.h"

#include "platform/db/Cipher.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace questiondb {

// The text is kept exactly as written, double space included, since it is the select both programs
// send.
QString SelectAllStatement() {
    return QStringLiteral("select *  from ") + kTable;
}

// The number is appended as given, unquoted, so the caller passes the column's integer value as
// text.
QString FetchByNumberStatement(const QString& number) {
    return QStringLiteral("SELECT * from ") + kTable + QStringLiteral(" where ") + kNumber +
           QLatin1Char('=') + number;
}

QString DeleteAllStatement() {
    return QStringLiteral("Delete * from ") + kTable;
}

// The one place of the cipher settings. A page of 4096 bytes reads a whole table about twice as
// fast as SQLCipher's 1024; 64,000 iterations are SQLCipher 3's key derivation.
TCipherSettings CipherSettings() {
    return TCipherSettings{4096, 64000};
}

namespace {

// A value that would not read back as itself goes in double quotes, inner ones doubled.
QString ConnectionValue(const QString& value) {
    // A value is left bare only when it is non-empty and has no separator, no quote and no leading
    // or trailing blank. So "abc" stays as it is, "a;b" becomes "\"a;b\"", and say "hi" becomes
    // "\"say \"\"hi\"\"\"".
    const bool plain = !value.isEmpty() && !value.contains(QLatin1Char(';')) &&
                       !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\'')) &&
                       !value.front().isSpace() && !value.back().isSpace();
    if (plain) return value;
    QString q = value;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

// The password is the only caller-supplied value, so it alone goes through ConnectionValue; the
// other eighteen values are fixed. Keys keep this order and are joined with ';' with no trailing
// separator.
QString BuildConnectionString(const QString& password) {
    const QString empty = QStringLiteral("\"\"");
    const std::pair<const char*, QString> params[] = {
        {"Provider", QStringLiteral("Microsoft.Jet.OLEDB.4.0")},
        {"Password", empty},
        {"User ID", QStringLiteral("Admin")},
        {"Data Source", kDatabaseFile},
        {"Mode", QStringLiteral("Share Deny None")},
        {"Extended Properties", empty},
        {"Jet OLEDB:System database", empty},
        {"Jet OLEDB:Registry Path", empty},
        {"Jet OLEDB:Database Password", ConnectionValue(password)},
        {"Jet OLEDB:Engine Type", QStringLiteral("5")},
        {"Jet OLEDB:Database Locking Mode", QStringLiteral("1")},
        {"Jet OLEDB:Global Partial Bulk Ops", QStringLiteral("2")},
        {"Jet OLEDB:Global Bulk Transactions", QStringLiteral("1")},
        {"Jet OLEDB:New Database Password", empty},
        {"Jet OLEDB:Create System Database", QStringLiteral("False")},
        {"Jet OLEDB:Encrypt Database", QStringLiteral("False")},
        {"Jet OLEDB:Don't Copy Locale on Compact", QStringLiteral("False")},
        {"Jet OLEDB:Compact Without Replica Repair", QStringLiteral("False")},
        {"Jet OLEDB:SFP", QStringLiteral("False")},
    };
    QStringList parts;
    for (const auto& [key, value] : params) parts << QLatin1String(key) + QLatin1Char('=') + value;
    return parts.join(QLatin1Char(';'));
}

// Each fail call throws, so no step after a failed check runs. The folder test comes before
// opening, so a directory is reported as such rather than through whatever error open or read
// would give.
QString ReadDatabasePassword(const QString& exeDir) {
    const QString path = exeDir + kPasswordFile;
    auto fail = [&](const QString& why) {
        throw EPasswordSetting(
            QStringLiteral("Cannot read the database password setting \"%1\": %2").arg(path, why));
    };
    if (QFileInfo(path).isDir()) fail(QStringLiteral("it is a folder"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail(f.errorString());
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) fail(f.errorString());
    // Only one final line end is stripped. "a\n\n" keeps one '\n' and is refused as not one line,
    // and a lone trailing "\r" is refused too.
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    else if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.contains('\n') || bytes.contains('\r') || bytes.contains('\0'))
        fail(QStringLiteral("it must hold one line"));
    // This check follows the line-end check, so a file holding only "\r\n" is reported as empty.
    if (bytes.isEmpty()) fail(QStringLiteral("it is empty"));
    QStringDecoder decode(QStringDecoder::Utf8);
    QString password = decode(bytes);
    // Malformed UTF-8 sets the decoder's error flag instead of throwing, so it is tested after
    // decoding.
    if (decode.hasError()) fail(QStringLiteral("it is not UTF-8 text"));
    return password;
}

void SetupConnection(TADOConnection& connection, const QString& password) {
    connection.Name = QStringLiteral("ADOConnection1");
    connection.ConnectionString = BuildConnectionString(password);
    connection.Cipher = CipherSettings();
}

// Clearing first keeps the query's SQL to the one select even when it is set up again.
void SetupQuestionQuery(TADOQuery& query, TADOConnection& connection) {
    query.Name = QStringLiteral("ADOQuery1");
    query.Connection = &connection;
    query.SQL().Clear();
    query.SQL().Add(SelectAllStatement());
}

// The connection has to be open before the query can open through it.
void OpenAtCreation(TADOConnection& connection, TADOQuery& query) {
    connection.OpenAtCreation();
    query.Open();
}

// The function-local static is built once on first call; the returned reference stays valid for
// the rest of the program. Entries with "\r\n" show over several lines.
const std::vector<QuestionText>& SampleQuestions() {
    static const std::vector<QuestionText> samples = {
        {QStringLiteral("中国的首都是哪座城市？"), QStringLiteral("北京")},
        {QStringLiteral("世界上最长的河流是哪一条？"), QStringLiteral("尼罗河")},
        {QStringLiteral("中国最长的河流是哪一条？"), QStringLiteral("长江")},
        {QStringLiteral("一年有多少个月？"), QStringLiteral("十二个月")},
        {QStringLiteral("太阳系中离太阳最近的行星是哪一颗？"), QStringLiteral("水星")},
        {QStringLiteral("太阳系中最大的行星是哪一颗？"), QStringLiteral("木星")},
        {QStringLiteral("水在标准大气压下的沸点是多少摄氏度？"), QStringLiteral("100 摄氏度")},
        {QStringLiteral("《红楼梦》的作者是谁？"), QStringLiteral("曹雪芹")},
        {QStringLiteral("《西游记》中唐僧有几个徒弟？\r\n请说出他们的名字。"),
         QStringLiteral("三个：\r\n孙悟空、猪八戒、沙僧")},
        {QStringLiteral("中国古代四大发明是哪四项？"),
         QStringLiteral("造纸术\r\n指南针\r\n火药\r\n印刷术")},
        {QStringLiteral("世界上面积最大的国家是哪一个？"), QStringLiteral("俄罗斯")},
        {QStringLiteral("世界上最高的山峰是哪一座？"), QStringLiteral("珠穆朗玛峰")},
        {QStringLiteral("光在真空中每秒大约传播多少公里？"), QStringLiteral("约 30 万公里")},
        {QStringLiteral("人体中最大的器官是什么？"), QStringLiteral("皮肤")},
        {QStringLiteral("成年人的身体有多少块骨头？"), QStringLiteral("206 块")},
        {QStringLiteral("“床前明月光”的下一句是什么？"), QStringLiteral("疑是地上霜")},
        {QStringLiteral("请说出《静夜思》的作者\r\n和他所在的朝代。"),
         QStringLiteral("李白\r\n唐朝")},
        {QStringLiteral("中国的国花通常被认为是哪一种花？"), QStringLiteral("牡丹")},
        {QStringLiteral("一个标准足球队上场的队员有几名？"), QStringLiteral("11 名")},
        {QStringLiteral("奥运会的五环标志有几种颜色的环？"),
         QStringLiteral("五种：蓝、黄、黑、绿、红")},
        {QStringLiteral("地球上面积最大的大洋是哪一个？"), QStringLiteral("太平洋")},
        {QStringLiteral("植物进行光合作用时吸收的气体是什么？"), QStringLiteral("二氧化碳")},
        {QStringLiteral("元宵节是农历的哪一天？"), QStringLiteral("正月十五")},
        {QStringLiteral("端午节有哪些传统习俗？\r\n请至少说出两项。"),
         QStringLiteral("吃粽子\r\n赛龙舟\r\n挂艾草")},
        {QStringLiteral("十二生肖中排在第一位的是什么？"), QStringLiteral("鼠")},
        {QStringLiteral("长城最东端的起点是哪一座关口？"), QStringLiteral("山海关")},
        {QStringLiteral("计算机的中央处理器通常简称为什么？"), QStringLiteral("CPU")},
        {QStringLiteral("一天有多少小时？"), QStringLiteral("24 小时")},
        {QStringLiteral("被称为“诗圣”的唐代诗人是谁？"), QStringLiteral("杜甫")},
        {QStringLiteral("彩虹通常有几种颜色？\r\n按顺序说出来。"),
         QStringLiteral("七种：\r\n红、橙、黄、绿、青、蓝、紫")},
    };
    return samples;
}

namespace {

// Why the engine failed: the system's own words when a system call did.
QString EngineReason(sqlite3* db) {
    // Masking with 0xff turns an extended result code into its primary code, so every extended I/O
    // error compares equal to SQLITE_IOERR.
    const int rc = sqlite3_extended_errcode(db) & 0xff;
    // The system errno is only used for open, I/O and disk-full failures; for other codes a
    // leftover errno would mislead, so the engine's own message is used.
    const int sys = sqlite3_system_errno(db);
    if (sys != 0 && (rc == SQLITE_CANTOPEN || rc == SQLITE_IOERR || rc == SQLITE_FULL))
        return QString::fromLocal8Bit(std::strerror(sys));
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace

void CreateQuestionDatabase(const QString& path, const QString& password,
                            const std::vector<QuestionText>& records) {
    auto refuse = [&](const QString& why) {
        throw Exception(QStringLiteral("Cannot create \"%1\": %2.").arg(path, why));
    };
    const QFileInfo info(path);
    // exists() follows links, so a dangling symbolic link would look absent; isSymLink catches it.
    if (info.exists() || info.isSymLink()) refuse(QStringLiteral("it already exists"));
    const QByteArray file = QFile::encodeName(path);
    // The file is made here rather than by the engine: a name that appeared meanwhile is refused,
    // a refusal comes with the system's reason, and only the file made here is ever removed.
    const int fd = open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int e = errno;
        refuse(e == EEXIST ? QStringLiteral("it already exists")
                           : QString::fromLocal8Bit(std::strerror(e)));
    }
    struct stat made;
    // Device and inode are recorded so that cleanup later deletes the path only if it is still
    // this very file.
    const bool stamped = fstat(fd, &made) == 0;
    // The descriptor only created the file; the engine reopens it by name.
    close(fd);
    sqlite3* db = nullptr;
    auto fail = [&](const QString& why) {
        // sqlite3_close_v2 accepts a null handle as a no-op, so this is safe before the open has
        // succeeded.
        sqlite3_close_v2(db);
        struct stat now;
        if (stamped && lstat(file.constData(), &now) == 0 && now.st_dev == made.st_dev &&
            now.st_ino == made.st_ino) {
            // The journal is removed first, then the database, so nothing half-written is left
            // beside the path.
            unlink((file + "-journal").constData());
            unlink(file.constData());
        }
        refuse(why);
    };
    // SQLITE_OPEN_CREATE is left out: the file made above must be the one opened. On an
    // out-of-memory failure db stays null, so no reason can be asked of the engine.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(db ? EngineReason(db) : QStringLiteral("out of memory"));
    auto exec = [&](const std::string& sql) {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(EngineReason(db));
    };
    // The key has to be applied before any other statement touches the file, or the file would be
    // written unencrypted.
    if (ApplyKey(db, password, CipherSettings()) != SQLITE_OK) fail(EngineReason(db));
    exec("CREATE TABLE " + kTable.toStdString() + " (" + kNumber.toStdString() +
         " INTEGER PRIMARY KEY AUTOINCREMENT, " + kQuestion.toStdString() + " TEXT, " +
         kAnswer.toStdString() + " TEXT)");
    // One transaction for all records: either every row is committed, or a failure leaves nothing
    // behind and fail removes the file.
    exec("BEGIN");
    sqlite3_stmt* st = nullptr;
    const std::string insert = "INSERT INTO " + kTable.toStdString() + " (" +
                               kQuestion.toStdString() + ", " + kAnswer.toStdString() +
                               ") VALUES (?, ?)";
    // The insert is prepared once and reused for each record through reset and rebind.
    if (sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr) != SQLITE_OK)
        fail(EngineReason(db));
    for (const auto& [question, answer] : records) {
        // q and a live only for one iteration, so text is bound with SQLITE_TRANSIENT and the
        // engine takes its own copy.
        const QByteArray q = question.toUtf8(), a = answer.toUtf8();
        // The empty text is stored as no value.
        if (q.isEmpty())
            sqlite3_bind_null(st, 1);
        else
            sqlite3_bind_text(st, 1, q.constData(), int(q.size()), SQLITE_TRANSIENT);
        if (a.isEmpty())
            sqlite3_bind_null(st, 2);
        else
            sqlite3_bind_text(st, 2, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        // AUTOINCREMENT numbers the rows 1, 2, 3 and so on in record order, because the table
        // starts empty.
        const int rc = sqlite3_step(st);
        // Reset comes before the check so that the statement can take the next bindings; its
        // return value is ignored, since rc already holds the step's result.
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            // The statement is finalized before fail closes the handle, so that no prepared
            // statement is left on the connection.
            sqlite3_finalize(st);
            fail(EngineReason(db));
        }
    }
    sqlite3_finalize(st);
    exec("COMMIT");
    // If the final close fails, fail retries with close_v2 and removes the file, so a caller never
    // gets a file that was not closed cleanly.
    if (sqlite3_close(db) != SQLITE_OK) fail(EngineReason(db));
}

} // namespace questiondb
