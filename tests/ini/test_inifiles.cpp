/*
 * Tests of the ini file reader and writer, each run in a fresh temporary folder and working
 * through IniTest's Put, Get, Path and Entries helpers. Reads follow the profile rules: section
 * and key match without regard to case, the first match wins, blanks are trimmed, one matching
 * pair of quotes is removed, any line ending counts, text is GBK, and values are cut to 2047
 * bytes. A write rewrites or adds only one line, replaces the whole file through a temporary file
 * beside it, and throws EIniFileException when it is refused. Nothing is cached, and the first
 * access removes temporary files left by writers that have died.
 */
#include "platform/base/Exceptions.h"
#include "platform/ini/IniFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Bytes of a literal that may hold NUL bytes.
template <size_t N> QByteArray B(const char (&s)[N]) {
    // N-1 drops the literal's closing NUL; giving the size keeps NUL bytes inside the literal,
    // where a plain C-string constructor would stop.
    return QByteArray(s, N - 1);
}

// GBK bytes of a few characters, spelled out so the tests do not lean on the converter.
const QByteArray kHei("\xba\xda");            // 黑
const QByteArray kLanWan("\xc0\xb6\xcd\xe5"); // 蓝湾

// Each test gets its own temporary folder, removed with the fixture; the helpers name, write and
// read files in it.
class IniTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name = "opt.ini") const { return dir.filePath(name); }

    // Writes the bytes exactly, truncating any earlier content, and fails the test if not every
    // byte was written.
    void Put(const QByteArray& bytes, const QString& name = "opt.ini") {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // A file that cannot be opened reads as "<missing>", so it never compares equal to empty
    // content.
    QByteArray Get(const QString& name = "opt.ini") const {
        QFile f(Path(name));
        if (!f.open(QIODevice::ReadOnly)) return "<missing>";
        return f.readAll();
    }

    // Hidden entries are listed too, so leftover dot-named temporary files show up in the
    // comparisons.
    QStringList Entries(const QString& path) const {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
};

// ---------------------------------------------------------------------------------------------
// Reading

struct ReadCase {
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    QString expected; // the default is "DEF"
};

// Lets gtest print a case by its name rather than dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class IniRead : public IniTest, public ::testing::WithParamInterface<ReadCase> {};

// Reads with the default "DEF", then checks that the file is byte for byte what was put there.
TEST_P(IniRead, FollowsTheProfileRules) {
    Put(GetParam().file);
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QString::fromUtf8(GetParam().section),
                             QString::fromUtf8(GetParam().key), "DEF"),
              GetParam().expected);
    EXPECT_EQ(Get(), GetParam().file); // reading changes nothing
}

// The default every read case passes; a case expecting D found no value.
const QString D = "DEF";

// The case names become test names, so each must be a valid identifier. The quote cases show that
// only one pair, matching at both ends, is removed after trimming; a lone or mismatched quote
// stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"plain", "[canshu]\r\nbiaoti=abc\r\n", "canshu", "biaoti", "abc"},
        ReadCase{"section_case", "[CanShu]\r\nbiaoti=abc\r\n", "canshu", "biaoti", "abc"},
        ReadCase{"key_case", "[canshu]\r\nBIAOTI=abc\r\n", "canshu", "Biaoti", "abc"},
        ReadCase{"first_key_wins", "[canshu]\r\na=1\r\nA=2\r\n", "canshu", "a", "1"},
        ReadCase{"first_section_wins", "[canshu]\r\na=1\r\n[CANSHU]\r\na=2\r\n", "canshu", "a",
                 "1"},
        ReadCase{"later_same_section_ignored", "[canshu]\r\na=1\r\n[canshu]\r\nb=2\r\n", "canshu",
                 "b", D},
        ReadCase{"split_at_first_equals", "[canshu]\r\na=b=c\r\n", "canshu", "a", "b=c"},
        ReadCase{"line_without_equals_is_no_key", "[canshu]\r\nbiaoti\r\n", "canshu", "biaoti", D},
        ReadCase{"empty_value", "[canshu]\r\na=\r\n", "canshu", "a", ""},
        ReadCase{"blanks_trimmed", "[canshu]\r\n  a \t=  v  v \t\r\n", "canshu", "a", "v  v"},
        ReadCase{"double_quotes", "[canshu]\r\na=\"x y\"\r\n", "canshu", "a", "x y"},
        ReadCase{"single_quotes", "[canshu]\r\na='x y'\r\n", "canshu", "a", "x y"},
        ReadCase{"blanks_inside_quotes_kept", "[canshu]\r\na=  \" x \"  \r\n", "canshu", "a",
                 " x "},
        ReadCase{"one_pair_only", "[canshu]\r\na=\"\"x\"\"\r\n", "canshu", "a", "\"x\""},
        ReadCase{"mixed_quotes_kept", "[canshu]\r\na=\"x'\r\n", "canshu", "a", "\"x'"},
        ReadCase{"empty_quotes", "[canshu]\r\na=''\r\n", "canshu", "a", ""},
        ReadCase{"lone_quote_kept", "[canshu]\r\na=\"\r\n", "canshu", "a", "\""},
        ReadCase{"quote_at_one_end_kept", "[canshu]\r\na=\"12\r\n", "canshu", "a", "\"12"},
        ReadCase{"missing_section", "[other]\r\na=1\r\n", "canshu", "a", D},
        ReadCase{"missing_key", "[canshu]\r\nb=1\r\n", "canshu", "a", D},
        ReadCase{"key_in_other_section", "[canshu]\r\nb=1\r\n[x]\r\na=1\r\n", "canshu", "a", D},
        ReadCase{"key_before_any_section", "a=1\r\n[canshu]\r\nb=1\r\n", "canshu", "a", D},
        ReadCase{"empty_file", "", "canshu", "a", D},
        ReadCase{"lf_only", "[canshu]\nb=2\na=1\n", "canshu", "a", "1"},
        ReadCase{"cr_only", "[canshu]\rb=2\ra=1\r", "canshu", "a", "1"},
        ReadCase{"mixed_endings", "[x]\r\nq=0\r[canshu]\nb=2\r\na=1\rc=3", "canshu", "a", "1"},
        ReadCase{"no_final_break", "[canshu]\r\na=1", "canshu", "a", "1"},
        ReadCase{"indented_header", "  [canshu]  \r\na=1\r\n", "canshu", "a", "1"},
        ReadCase{"blanks_in_header", "[ canshu ]\r\na=1\r\n", "canshu", "a", "1"},
        ReadCase{"text_after_header", "[canshu] old\r\na=1\r\n", "canshu", "a", "1"},
        ReadCase{"unclosed_header_is_no_section", "[canshu\r\na=1\r\n", "canshu", "a", D},
        ReadCase{"semicolon_is_part_of_the_key", "[canshu]\r\n;a=1\r\n", "canshu", "a", D},
        ReadCase{"semicolon_key_found", "[canshu]\r\n;a=1\r\n", "canshu", ";a", "1"},
        ReadCase{"chinese_value", "[canshu]\r\nbiaoti=" + kLanWan + kHei + "\r\n", "canshu",
                 "biaoti", QString::fromUtf8("蓝湾黑")},
        ReadCase{"chinese_key", "[canshu]\r\n" + kHei + "=1\r\n", "canshu", "黑", "1"},
        // 丄 (81 41) and 乤 (81 61) differ only in a trail byte that looks like a letter's case.
        ReadCase{"trail_bytes_keep_their_case", "[\x81\x41]\r\na=1\r\n", "乤", "a", D},
        ReadCase{"trail_bytes_match_themselves", "[\x81\x41]\r\na=1\r\n", "丄", "a", "1"},
        // 乚 (81 5D) ends in the byte of "]".
        ReadCase{"trail_byte_is_no_bracket", "[canshu]\x81\x5d\r\na=1\r\n", "canshu", "a", "1"},
        ReadCase{"invalid_gbk_lenient",
                 "[canshu]\r\na=x\xff"
                 "y\r\n",
                 "canshu", "a", QString("x") + QChar(0xFFFD) + "y"},
        ReadCase{"nul_in_value", B("[canshu]\r\na=x\0y\r\n"), "canshu", "a",
                 QString("x") + QChar(0) + "y"},
        ReadCase{"nul_in_other_line", B("[canshu]\r\nb=\0\0\r\na=1\r\n"), "canshu", "a", "1"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A missing file gives the default, and neither reading nor construction creates anything in the
// folder.
TEST_F(IniTest, ReadOfMissingFileGivesDefaultAndCreatesNothing) {
    TIniFile ini(Path());
    EXPECT_EQ(ini.FileName(), Path());
    EXPECT_EQ(ini.ReadString("canshu", "wenti_width", "wenti_width"), "wenti_width");
    EXPECT_FALSE(QFile::exists(Path()));
    EXPECT_TRUE(Entries(dir.path()).isEmpty());
}

// A folder where the file should be reads as a missing file and gives the default.
TEST_F(IniTest, ReadOfFolderInFilesPlaceGivesDefault) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("opt.ini"));
    EXPECT_EQ(TIniFile(Path()).ReadString("canshu", "a", "a"), "a");
}

TEST_F(IniTest, DefaultComesBackUnchanged) {
    EXPECT_EQ(TIniFile(Path()).ReadString("canshu", "a", "  x \"y\" "), "  x \"y\" ");
}

// Quotes and blanks are removed before the cut. 1500 GBK characters take 3000 bytes; 2047 bytes
// would end in half a character, so 1023 characters (2046 bytes) remain. With a leading "a" the
// cut falls exactly on 1+2046=2047.
TEST_F(IniTest, LongValuesAreCutTo2047Bytes) {
    struct Case {
        QByteArray value;
        QString expected;
    };
    const QString hei = QString::fromUtf8("黑");
    const Case cases[] = {
        {QByteArray(2047, 'x'), QString(2047, u'x')},
        {QByteArray(2048, 'x'), QString(2047, u'x')},
        {QByteArray(1000000, 'x'), QString(2047, u'x')},
        {"\"" + QByteArray(2047, 'q') + "\"", QString(2047, u'q')}, // quotes go first
        {"  " + QByteArray(3000, 'y') + "  ", QString(2047, u'y')},
        {kHei.repeated(1500), hei.repeated(1023)},             // 2046: never half a character
        {"a" + kHei.repeated(1500), "a" + hei.repeated(1023)}, // exactly 2047
    };
    for (const Case& c : cases) {
        Put("[canshu]\r\nbiaoti=" + c.value + "\r\n");
        const QString got = TIniFile(Path()).ReadString("canshu", "biaoti", "biaoti");
        EXPECT_EQ(got.size(), c.expected.size());
        // The sizes are checked first, so a failure reports two lengths; this line checks the
        // content.
        EXPECT_TRUE(got == c.expected);
    }
}

// Each read goes to the file: it sees another object's write, a write from outside, and the file's
// removal.
TEST_F(IniTest, NothingIsCached) {
    Put("[canshu]\r\na=1\r\n");
    TIniFile reader(Path());
    TIniFile writer(Path());
    EXPECT_EQ(reader.ReadString("canshu", "a", "a"), "1");
    writer.WriteString("canshu", "a", "2");
    EXPECT_EQ(reader.ReadString("canshu", "a", "a"), "2");
    Put("[canshu]\r\na=3\r\n"); // another program
    EXPECT_EQ(reader.ReadString("canshu", "a", "a"), "3");
    QFile::remove(Path());
    EXPECT_EQ(reader.ReadString("canshu", "a", "a"), "a");
}

// One object, the file rewritten in place between its reads: each read takes the whole file as
// it is at that moment, however its size changed.
TEST_F(IniTest, EveryReadTakesTheWholeFileAsItIsNow) {
    struct Case {
        const char* what;
        QByteArray file;
        const char* expected;
    };
    // Over 100000 bytes, more than one read buffer, so the shrinking and growing cases below
    // change the size by a lot.
    const QByteArray filler = "[x]\r\n" + QByteArray(100000, 'f') + "\r\n";
    const Case cases[] = {
        {"short", "[canshu]\r\na=1\r\n", "1"},
        {"longer than any buffer", filler + "[canshu]\r\nb=2\r\na=22", "22"},
        {"key in the last byte", "[canshu]\r\na=3", "3"},
        {"empty", "", "a"},
        {"one byte", "a", "a"},
        {"grown again", filler + filler + "[canshu]\r\na=4\r\n", "4"},
        {"shrunk by one byte", "[canshu]\r\na=55\r", "55"},
    };
    TIniFile ini(Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is truncated and rewritten in place, not replaced, so only its size and
        // content change between reads.
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(0));
        ASSERT_EQ(f.write(c.file), c.file.size());
        f.close();
        EXPECT_EQ(ini.ReadString("canshu", "a", "a"), c.expected);
    }
}

// Constructing and destroying the object alone creates no file.
TEST_F(IniTest, OpeningTouchesNoFile) {
    { TIniFile ini(Path()); }
    EXPECT_TRUE(Entries(dir.path()).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Writing

struct WriteCase {
    const char* name;
    bool exists;
    QByteArray before;
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class IniWrite : public IniTest, public ::testing::WithParamInterface<WriteCase> {};

// Compares the whole file after one write, and checks that only opt.ini is left in the folder.
TEST_P(IniWrite, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    if (c.exists) Put(c.before);
    TIniFile ini(Path());
    ini.WriteString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                    QString::fromUtf8(c.value));
    EXPECT_EQ(Get(), c.after);
    EXPECT_EQ(Entries(dir.path()), QStringList{"opt.ini"}); // no temporary file left
}

// A replaced line is rewritten as key=value with the file's own key spelling and a CRLF; every
// other line keeps its bytes and its ending. A new key goes after the last line holding "=" in the
// first matching section. A new section goes at the end, after a CRLF if the last line had no
// break.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"creates_missing_file", false, "", "canshu", "biaoti", "x",
                  "[canshu]\r\nbiaoti=x\r\n"},
        WriteCase{"fills_empty_file", true, "", "canshu", "biaoti", "x",
                  "[canshu]\r\nbiaoti=x\r\n"},
        WriteCase{"replaces_in_place", true, "[canshu]\r\na=1\r\nb=2\r\n", "canshu", "a", "9",
                  "[canshu]\r\na=9\r\nb=2\r\n"},
        WriteCase{"replace_keeps_file_spelling", true, "[CanShu]\r\n  A  =  1  \r\nb=2\r\n",
                  "canshu", "a", "9", "[CanShu]\r\nA=9\r\nb=2\r\n"},
        WriteCase{"replace_first_key_only", true, "[canshu]\r\na=1\r\na=2\r\n", "canshu", "a", "9",
                  "[canshu]\r\na=9\r\na=2\r\n"},
        WriteCase{"replace_in_lf_file", true, "[canshu]\na=1\nb=2\n", "canshu", "a", "9",
                  "[canshu]\na=9\r\nb=2\n"},
        WriteCase{"replace_in_cr_file", true, "[canshu]\ra=1\rb=2\r", "canshu", "b", "9",
                  "[canshu]\ra=1\rb=9\r\n"},
        WriteCase{"replace_unterminated_last_line", true, "[canshu]\r\na=1", "canshu", "a", "9",
                  "[canshu]\r\na=9\r\n"},
        WriteCase{"replace_quoted_value", true, "[canshu]\r\na=\"1\"\r\n", "canshu", "a", "2",
                  "[canshu]\r\na=2\r\n"},
        WriteCase{"adds_after_last_key", true,
                  "[canshu]\r\na=1\r\n; note\r\n\r\n[other]\r\nx=1\r\n", "canshu", "b", "2",
                  "[canshu]\r\na=1\r\nb=2\r\n; note\r\n\r\n[other]\r\nx=1\r\n"},
        WriteCase{"line_without_equals_is_not_replaced", true, "[canshu]\r\nb\r\na=1\r\n", "canshu",
                  "b", "2", "[canshu]\r\nb\r\na=1\r\nb=2\r\n"},
        WriteCase{"adds_after_unterminated_last_key", true, "[canshu]\na=1", "canshu", "b", "2",
                  "[canshu]\na=1\r\nb=2\r\n"},
        WriteCase{"adds_after_header_of_empty_section", true, "[canshu]\r\n\r\n[x]\r\ny=1\r\n",
                  "canshu", "b", "2", "[canshu]\r\nb=2\r\n\r\n[x]\r\ny=1\r\n"},
        WriteCase{"adds_after_unterminated_header", true, "[canshu]", "canshu", "b", "2",
                  "[canshu]\r\nb=2\r\n"},
        WriteCase{"adds_to_first_of_two_sections", true, "[canshu]\r\na=1\r\n[canshu]\r\nb=1\r\n",
                  "canshu", "b", "2", "[canshu]\r\na=1\r\nb=2\r\n[canshu]\r\nb=1\r\n"},
        WriteCase{"new_section_at_end", true, "[x]\r\ny=1\r\n", "canshu", "b", "2",
                  "[x]\r\ny=1\r\n[canshu]\r\nb=2\r\n"},
        WriteCase{"new_section_ends_unterminated_line", true, "[x]\r\ny=1", "canshu", "b", "2",
                  "[x]\r\ny=1\r\n[canshu]\r\nb=2\r\n"},
        WriteCase{"new_section_after_lf", true, "[x]\ny=1\n", "canshu", "b", "2",
                  "[x]\ny=1\n[canshu]\r\nb=2\r\n"},
        WriteCase{"new_section_after_cr", true, "[x]\ry=1\r", "canshu", "b", "2",
                  "[x]\ry=1\r[canshu]\r\nb=2\r\n"},
        WriteCase{"new_section_keeps_blank_lines", true, "[x]\r\ny=1\r\n\r\n", "canshu", "b", "2",
                  "[x]\r\ny=1\r\n\r\n[canshu]\r\nb=2\r\n"},
        WriteCase{"empty_value", true, "[canshu]\r\na=1\r\n", "canshu", "a", "",
                  "[canshu]\r\na=\r\n"},
        WriteCase{"value_written_as_given", true, "[canshu]\r\na=1\r\n", "canshu", "a", "  t  ",
                  "[canshu]\r\na=  t  \r\n"},
        WriteCase{"gbk_value", true, "[canshu]\r\nbiaoti=1\r\n", "canshu", "biaoti", "蓝湾",
                  "[canshu]\r\nbiaoti=" + kLanWan + "\r\n"},
        WriteCase{"unmappable_becomes_question_mark", true, "[canshu]\r\nbiaoti=1\r\n", "canshu",
                  "biaoti", "蓝😀湾", "[canshu]\r\nbiaoti=\xc0\xb6?\xcd\xe5\r\n"},
        WriteCase{"other_bytes_unchanged", true,
                  B("\xff\xfe junk\0\x81\r\n[canshu]\r\na=1\n\n\x81=\x80\r"), "canshu", "a", "2",
                  B("\xff\xfe junk\0\x81\r\n[canshu]\r\na=2\r\n\n\x81=\x80\r")}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// The write keeps the blanks; the read trims them.
TEST_F(IniTest, TitleWithBlanksReadsBackTrimmed) {
    TIniFile ini(Path());
    ini.WriteString("canshu", "biaoti", QString::fromUtf8("  蓝湾晚会 "));
    EXPECT_EQ(ini.ReadString("canshu", "biaoti", "biaoti"), QString::fromUtf8("蓝湾晚会"));
}

// New keys are appended in the order written; writing an existing key again replaces its line
// where it stands.
TEST_F(IniTest, ManyKeysKeepTheirOrder) {
    TIniFile ini(Path());
    const char* keys[] = {"wenti_width", "daan_width", "biaoti_color", "weizhishezhi"};
    for (const char* k : keys) ini.WriteString("canshu", k, k);
    ini.WriteString("canshu", "daan_width", "10");
    EXPECT_EQ(Get(), "[canshu]\r\nwenti_width=wenti_width\r\ndaan_width=10\r\n"
                     "biaoti_color=biaoti_color\r\nweizhishezhi=weizhishezhi\r\n");
}

// ---------------------------------------------------------------------------------------------
// Refused writes

struct RefuseCase {
    const char* name;
    bool file;          // the file exists
    mode_t fileMode;    // its mode
    mode_t dirMode;     // the folder's mode
    bool folderInPlace; // a folder stands where the file should be
    bool missingFolder; // the file's folder does not exist
};

void PrintTo(const RefuseCase& c, std::ostream* os) {
    *os << c.name;
}

class IniRefuse : public IniTest, public ::testing::WithParamInterface<RefuseCase> {};

// Each case builds the folder "app" as described, then checks that the write throws with the path
// in its message and leaves the folder listing and the file's content as they were.
TEST_P(IniRefuse, RaisesWriteErrorAndChangesNothing) {
    const RefuseCase& c = GetParam();
    ASSERT_TRUE(QDir(dir.path()).mkdir("app"));
    const QString app = dir.filePath("app");
    const QString path = c.missingFolder ? app + "/none/opt.ini" : app + "/opt.ini";
    const QByteArray content = "[canshu]\r\na=1\r\n";
    if (c.folderInPlace) {
        ASSERT_TRUE(QDir(app).mkdir("opt.ini"));
    }
    if (c.file) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), c.fileMode), 0);
    }
    const QStringList before = Entries(app);
    // The listing is taken before the folder's mode changes, because a mode such as 0555 is set
    // last.
    ASSERT_EQ(chmod(QFile::encodeName(app).constData(), c.dirMode), 0);

    TIniFile ini(path);
    try {
        ini.WriteString("canshu", "a", "2");
        // Reached only when no exception was thrown.
        ADD_FAILURE() << "the write was not refused";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + path);
        EXPECT_STREQ(e.ClassName(), "EIniFileException");
    }
    // Gives the folder its mode back, so it can be listed here and removed with the temporary
    // folder.
    chmod(QFile::encodeName(app).constData(), 0755);
    EXPECT_EQ(Entries(app), before); // no temporary file left
    if (c.file) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content);
        EXPECT_EQ(ini.ReadString("canshu", "a", "a"), "1");
    }
}

// read_only_folder_existing_file has a writable file, yet it is refused, because the write makes
// its new file beside the old one.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRefuse,
    ::testing::Values(RefuseCase{"read_only_file", true, 0444, 0755, false, false},
                      RefuseCase{"owner_read_only_file", true, 0400, 0755, false, false},
                      RefuseCase{"no_mode_bits_file", true, 0000, 0755, false, false},
                      RefuseCase{"read_only_folder_new_file", false, 0, 0555, false, false},
                      RefuseCase{"read_only_folder_existing_file", true, 0644, 0555, false, false},
                      RefuseCase{"folder_in_files_place", false, 0, 0755, true, false},
                      RefuseCase{"missing_folder", false, 0, 0755, false, true}),
    [](const ::testing::TestParamInfo<RefuseCase>& info) { return std::string(info.param.name); });

// A FIFO and a link that points to itself: reading gives the default without blocking, writing
// throws, and both names stay as they were.
TEST_F(IniTest, FifoOrLinkLoopInFilesPlace) {
    const QByteArray fifo = QFile::encodeName(Path("fifo.ini"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0644), 0);
    ASSERT_EQ(symlink("loop.ini", QFile::encodeName(Path("loop.ini")).constData()), 0);
    for (const QString& name : {QString("fifo.ini"), QString("loop.ini")}) {
        TIniFile ini(Path(name));
        EXPECT_EQ(ini.ReadString("canshu", "a", "a"), "a"); // never blocks
        EXPECT_THROW(ini.WriteString("canshu", "a", "1"), EIniFileException);
    }
    EXPECT_EQ(Entries(dir.path()), (QStringList{"fifo.ini", "loop.ini"}));
}

TEST_F(IniTest, ReadOnlyFileStillReads) {
    Put("[canshu]\r\nshijian=30\r\n");
    ASSERT_EQ(chmod(QFile::encodeName(Path()).constData(), 0444), 0);
    EXPECT_EQ(TIniFile(Path()).ReadString("canshu", "shijian", "shijian"), "30");
}

// ---------------------------------------------------------------------------------------------
// Replacing the file

TEST_F(IniTest, WriteReplacesTheFileWhole) {
    // The file is held open before the write. The write then gives the path a new inode, while the
    // held handle still reads the old content, so the file was replaced and never rewritten.
    Put("[canshu]\r\na=1\r\n");
    QFile old(Path());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly)); // a reader holding the old file
    struct stat before, after;
    ASSERT_EQ(stat(QFile::encodeName(Path()).constData(), &before), 0);
    TIniFile(Path()).WriteString("canshu", "a", "2");
    ASSERT_EQ(stat(QFile::encodeName(Path()).constData(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(old.readAll(), "[canshu]\r\na=1\r\n"); // the old content was never rewritten
    EXPECT_EQ(Get(), "[canshu]\r\na=2\r\n");
}

// Each mode survives the write, so the new file takes over the old one's permission bits.
TEST_F(IniTest, WriteKeepsPermissions) {
    for (mode_t mode : {0600, 0640, 0604, 0666, 0622}) {
        Put("[canshu]\r\na=1\r\n");
        ASSERT_EQ(chmod(QFile::encodeName(Path()).constData(), mode), 0);
        TIniFile(Path()).WriteString("canshu", "a", "2");
        struct stat st;
        ASSERT_EQ(stat(QFile::encodeName(Path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        chmod(QFile::encodeName(Path()).constData(), 0644);
        EXPECT_EQ(Get(), "[canshu]\r\na=2\r\n");
    }
}

TEST_F(IniTest, NewFileGetsTheUsualPermissions) {
    // A new file is made with 0666 less the umask: 0666 & ~0027 = 0640. The old mask is restored
    // right after.
    const mode_t mask = umask(0027);
    TIniFile(Path()).WriteString("canshu", "a", "1");
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640);
}

// The write follows the link and makes its temporary file beside the target, so the link's own
// folder can stay read-only. The link stays a link, and neither folder keeps any leftover.
TEST_F(IniTest, WriteFollowsSymbolicLinkToItsTarget) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("app"));
    Put("[canshu]\r\na=1\r\n", "real/opt.ini");
    ASSERT_EQ(symlink("../real/opt.ini", QFile::encodeName(Path("app/opt.ini")).constData()), 0);
    // The link's own folder need not be writable: the new file is made beside the target.
    ASSERT_EQ(chmod(QFile::encodeName(Path("app")).constData(), 0555), 0);

    TIniFile ini(Path("app/opt.ini"));
    ini.WriteString("canshu", "a", "2");
    chmod(QFile::encodeName(Path("app")).constData(), 0755);

    EXPECT_TRUE(QFileInfo(Path("app/opt.ini")).isSymLink());
    EXPECT_EQ(Get("real/opt.ini"), "[canshu]\r\na=2\r\n");
    EXPECT_EQ(ini.ReadString("canshu", "a", "a"), "2");
    EXPECT_EQ(Entries(Path("app")), QStringList{"opt.ini"});
    EXPECT_EQ(Entries(Path("real")), QStringList{"opt.ini"});
}

// A link to a file that does not exist yet: the write creates the target and keeps the link.
TEST_F(IniTest, WriteThroughDanglingLinkCreatesTheTarget) {
    ASSERT_EQ(symlink("target.ini", QFile::encodeName(Path()).constData()), 0);
    TIniFile(Path()).WriteString("canshu", "a", "1");
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
    EXPECT_EQ(Get("target.ini"), "[canshu]\r\na=1\r\n");
}

// The target's own read-only mode refuses the write, even when reached through a link.
TEST_F(IniTest, ReadOnlyTargetBehindLinkRefuses) {
    Put("[canshu]\r\na=1\r\n", "target.ini");
    ASSERT_EQ(chmod(QFile::encodeName(Path("target.ini")).constData(), 0444), 0);
    ASSERT_EQ(symlink("target.ini", QFile::encodeName(Path()).constData()), 0);
    EXPECT_THROW(TIniFile(Path()).WriteString("canshu", "a", "2"), EIniFileException);
    EXPECT_EQ(Get("target.ini"), "[canshu]\r\na=1\r\n");
}

// ---------------------------------------------------------------------------------------------
// What killed writers leave behind

// A write's temporary file beside opt.ini, as the writer names it.
QString TempOf(pid_t pid, int count, const QString& base = "opt.ini") {
    // For example, TempOf(1234, 0) gives ".opt.ini.1234.0.tmp".
    return QStringLiteral(".%1.%2.%3.tmp").arg(base).arg(pid).arg(count);
}

// A child process that has ended and been reaped: its pid runs nothing.
pid_t GonePid() {
    // The child exits at once and is reaped, so its pid no longer belongs to a running process.
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

// A child process that waits until it is killed.
class LiveChild {
public:
    // The child only waits for signals; the destructor kills it with SIGKILL and reaps it, so no
    // process outlives the test.
    LiveChild() : pid_(fork()) {
        if (pid_ == 0) {
            for (;;) pause();
        }
    }
    ~LiveChild() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

// Only well-formed names of the base file whose pid runs nothing and that nobody locks are
// removed. Malformed names, another base name, pid 0, a negative or oversized pid, a folder, a
// link and a locked file all stay.
TEST_F(IniTest, FirstAccessRemovesOnlyWhatGoneWritersLeft) {
    const pid_t gone = GonePid();
    ASSERT_NE(kill(gone, 0), 0);
    LiveChild live;
    ASSERT_GT(live.pid(), 0);
    const QByteArray ini = "[canshu]\r\nshijian=30\r\n";
    Put(ini);
    Put("jpeg", "bg.jpg");
    Put("bank", "db.DLL");
    const QString removed[] = {
        TempOf(gone, 0), TempOf(getpid(), 7), // an earlier run that had this process's pid
    };
    const QString kept[] = {
        TempOf(live.pid(), 0), // its writer is running
        TempOf(gone, 1),       // locked below: a writer elsewhere holds it
        QStringLiteral(".opt.ini.%1.tmp").arg(gone),
        QStringLiteral(".opt.ini.%1.0.tmp~").arg(gone),
        QStringLiteral(".opt.ini.%1.0.1.tmp").arg(gone),
        QStringLiteral(".opt.ini.%1.x.tmp").arg(gone),
        QStringLiteral(".opt.ini.%1.00.tmp").arg(gone),
        QStringLiteral("opt.ini.%1.0.tmp").arg(gone),
        QStringLiteral(".OPT.INI.%1.0.tmp").arg(gone),
        TempOf(gone, 0, "other.ini"),
        TempOf(0, 0),
        QStringLiteral(".opt.ini.-%1.0.tmp").arg(gone),
        QStringLiteral(".opt.ini.99999999999.0.tmp"),
    };
    for (const QString& name : removed) Put("[canshu]\r\nshijian=", name);
    for (const QString& name : kept) Put("[canshu]\r\nshijian=", name);
    // Names of the kind that are no files of a writer.
    ASSERT_TRUE(QDir(dir.path()).mkdir(TempOf(gone, 2)));
    ASSERT_EQ(symlink("opt.ini", QFile::encodeName(Path(TempOf(gone, 3))).constData()), 0);
    const int held = open(QFile::encodeName(Path(TempOf(gone, 1))).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    // Non-blocking, so the test fails instead of waiting if the lock cannot be taken; the lock
    // marks the file as held by a writer.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    QStringList expected = {"opt.ini", "bg.jpg", "db.DLL", TempOf(gone, 2), TempOf(gone, 3)};
    for (const QString& name : kept) expected << name;
    expected.sort();
    const QStringList before = Entries(dir.path());
    // Both files to be removed exist before the read, so their absence afterwards comes from the
    // read.
    for (const QString& name : removed) EXPECT_TRUE(before.contains(name)) << name.toStdString();

    // A single read is the first access, and it runs the cleanup.
    EXPECT_EQ(TIniFile(Path()).ReadString("canshu", "shijian", "shijian"), "30");
    QStringList after = Entries(dir.path());
    after.sort();
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Get(), ini);
    close(held);
}

// A writer killed in the middle of its write (by the file size limit) leaves its temporary file
// and the old content; the next process's first access removes that file.
TEST_F(IniTest, KilledWritersFileIsRemovedByTheNextRun) {
    const QByteArray ini = "[canshu]\r\nshijian=30\r\n";
    Put(ini);
    const pid_t writer = fork();
    if (writer == 0) {
        // No core file; at most 64 bytes per file. The 1000-character value goes over that limit
        // while the temporary file is written.
        const rlimit none{0, 0}, small{64, 64};
        setrlimit(RLIMIT_CORE, &none);
        setrlimit(RLIMIT_FSIZE, &small);
        try {
            TIniFile(Path()).WriteString("canshu", "biaoti", QString(1000, u't'));
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    // The writer must have died of SIGXFSZ from the size limit, in the middle of its write.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    const QStringList left = Entries(dir.path());
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    EXPECT_TRUE(left.contains("opt.ini"));
    // The leftover temporary file carries the dead writer's pid and a count.
    const QRegularExpression temp(QStringLiteral("^\\.opt\\.ini\\.%1\\.[0-9]+\\.tmp$").arg(writer));
    EXPECT_EQ(left.filter(temp).size(), 1) << left.join(' ').toStdString();
    EXPECT_EQ(Get(), ini);

    TIniFile next(Path());
    // A new object's first read removes the leftover file, and its write then leaves nothing else
    // behind.
    EXPECT_EQ(next.ReadString("canshu", "shijian", "shijian"), "30");
    EXPECT_EQ(Entries(dir.path()), QStringList{"opt.ini"});
    next.WriteString("canshu", "shijian", "31");
    EXPECT_EQ(Entries(dir.path()), QStringList{"opt.ini"});
    EXPECT_EQ(Get(), "[canshu]\r\nshijian=31\r\n");
}

// ---------------------------------------------------------------------------------------------
// Bad input

QByteArray RandomBytes(int n, uint32_t seed) {
    // A fixed-seed linear congruential generator, so each seed gives the same bytes on every run;
    // each byte is bits 23 to 30 of the state.
    QByteArray b;
    b.reserve(n);
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b.append(static_cast<char>(seed >> 23));
    }
    return b;
}

TEST_F(IniTest, BinaryFileReadsAndKeepsItsBytes) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        QByteArray junk = RandomBytes(20000, seed);
        // Random bytes cannot form the section's name, so the only section named canshu is the one
        // in the tail.
        junk.replace("canshu", "cansh_"); // keep our section out of the noise
        const QByteArray tail = "\r\n[canshu]\r\nshijian=30\r\n";
        Put(junk + tail);
        TIniFile ini(Path());
        EXPECT_EQ(ini.ReadString("canshu", "shijian", "shijian"), "30");
        EXPECT_EQ(ini.ReadString("canshu", "biaoti", "biaoti"), "biaoti");
        ini.WriteString("canshu", "shijian", "45");
        ini.WriteString("canshu", "biaoti", "t");
        // The junk stays byte for byte; shijian is replaced in place and biaoti is added after it.
        EXPECT_TRUE(Get() == junk + "\r\n[canshu]\r\nshijian=45\r\nbiaoti=t\r\n");
    }
}

TEST_F(IniTest, BinaryFileWithoutOurSectionGetsItAtTheEnd) {
    for (uint32_t seed : {7u, 8u}) {
        QByteArray junk = RandomBytes(5000, seed);
        junk.replace("canshu", "cansh_");
        // A last line without a break, so the write must add a CRLF before the new section.
        junk += 'z'; // unterminated last line
        Put(junk);
        TIniFile ini(Path());
        EXPECT_EQ(ini.ReadString("canshu", "a", "a"), "a");
        ini.WriteString("canshu", "a", "1");
        EXPECT_TRUE(Get() == junk + "\r\n[canshu]\r\na=1\r\n");
        EXPECT_EQ(ini.ReadString("canshu", "a", "a"), "1");
    }
}

TEST_F(IniTest, MegabyteLineIsHandled) {
    // A line of 1 MiB, both before the section and as a value, which the read cuts to 2047
    // characters.
    const QByteArray big(1 << 20, 'm');
    const QByteArray file = big + "\r\n[canshu]\r\nbiaoti=" + big + "\r\nshijian=5";
    Put(file);
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("canshu", "biaoti", "biaoti"), QString(2047, u'm'));
    EXPECT_EQ(ini.ReadString("canshu", "shijian", "shijian"), "5");
    ini.WriteString("canshu", "shijian", "6");
    // The last line had no break; it is replaced with a terminated line, and both large lines stay
    // unchanged.
    EXPECT_TRUE(Get() == big + "\r\n[canshu]\r\nbiaoti=" + big + "\r\nshijian=6\r\n");
}

TEST_F(IniTest, NulBytesAreOrdinaryBytes) {
    // NUL bytes before a header, as a value and as a key, read like any other byte.
    const QByteArray file = B("\0\0[x]\0\r\n[canshu]\r\nb=\0\r\n\0=\0\r\n");
    Put(file);
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("canshu", "b", "b"), QString(QChar(0)));
    ini.WriteString("canshu", "a", "1");
    // The new key goes after the section's last line holding "=", here the file's last line, and
    // the other bytes stay unchanged.
    EXPECT_TRUE(Get() == file + "a=1\r\n");
}

} // namespace
