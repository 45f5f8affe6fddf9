// The presenter's whole start at its least, with only Qt, libjpeg and SQLCipher (none of the
// project's code): a bare full-screen window with the title label drawing bg.jpg, decoded with
// libjpeg, while a second thread opens the bank with its key and cipher settings, set by hand, and
// reads every row of the question table with the query's statement, keeping every column's
// value. The window shows once both are done.
//   bench_presenter_job_floor <bg.jpg> <db file> <password> <cipher page size> <kdf iterations>
//                             <statement>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h> // after what it uses: size_t, FILE
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The picture as the screen takes it (32-bit: B, G, R, X in memory); libjpeg ends the program
// on a broken file.
QImage Decode(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return QImage();
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    QImage image(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return image;
}

class Background : public QWidget {
public:
    explicit Background(QImage image) : image_(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(rect(), image_);
    }

private:
    QImage image_;
};

// A growing block of plain values on realloc, which moves a large block's pages instead of
// copying them: each byte is written once, as into a block of the right size.
template <class T> struct Block {
    T* data = nullptr;
    size_t size = 0, capacity = 0;
    ~Block() { std::free(data); }
    void Append(const T* values, size_t count) {
        if (size + count > capacity) {
            capacity = std::max<size_t>(2 * capacity, size + count);
            data = static_cast<T*>(std::realloc(data, capacity * sizeof(T)));
            if (!data) std::abort();
        }
        if (count > 0) std::memcpy(data + size, values, count * sizeof(T));
        size += count;
    }
};

// Every cell of the table, kept: numbers as they are, texts in one block of bytes.
struct Cell {
    sqlite3_int64 value = 0; // the integer, the bits of the real, or where the bytes begin
    unsigned size = 0;       // of a text or blob
    int type = SQLITE_NULL;
};
struct Table {
    sqlite3* db = nullptr; // open until the end, as the presenter's connection is
    int columns = 0;
    Block<Cell> cells;
    Block<char> bytes;
    bool read = false;
    std::string error;
};

void ReadTable(const char* path, const char* password, const char* pageSize, const char* kdfIter,
               const char* statement, Table& table) {
    sqlite3*& db = table.db;
    sqlite3_stmt* st = nullptr;
    const auto fail = [&] {
        table.error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_finalize(st);
    };
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return fail();
    const std::string settings = std::string("PRAGMA cipher_page_size = ") + pageSize +
                                 "; PRAGMA kdf_iter = " + kdfIter;
    if (sqlite3_key(db, password, int(std::strlen(password))) != SQLITE_OK ||
        sqlite3_exec(db, settings.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, statement, -1, &st, nullptr) != SQLITE_OK)
        return fail();
    table.columns = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < table.columns; ++c) {
            Cell cell;
            cell.type = sqlite3_column_type(st, c);
            if (cell.type == SQLITE_INTEGER) {
                cell.value = sqlite3_column_int64(st, c);
            } else if (cell.type == SQLITE_FLOAT) {
                const double real = sqlite3_column_double(st, c);
                std::memcpy(&cell.value, &real, sizeof real);
            } else if (cell.type != SQLITE_NULL) {
                const void* data = cell.type == SQLITE_TEXT ? static_cast<const void*>(
                                                                  sqlite3_column_text(st, c))
                                                            : sqlite3_column_blob(st, c);
                cell.value = sqlite3_int64(table.bytes.size);
                cell.size = unsigned(sqlite3_column_bytes(st, c));
                table.bytes.Append(static_cast<const char*>(data), cell.size);
            }
            table.cells.Append(&cell, 1);
        }
    }
    if (rc != SQLITE_DONE) return fail();
    sqlite3_finalize(st);
    table.read = true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: %s <bg.jpg> <db file> <password> <page size> <kdf iterations> "
                     "<statement>\n",
                     argv[0]);
        return 2;
    }
    Table table;
    std::thread reader(ReadTable, argv[2], argv[3], argv[4], argv[5], argv[6], std::ref(table));
    QApplication app(argc, argv);
    QImage background = Decode(argv[1]);
    if (background.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    Background window(std::move(background));
    window.setWindowFlag(Qt::FramelessWindowHint);
    QLabel label("答题活动标题", &window);
    label.move(48, 72);
    reader.join();
    if (!table.read) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[2], table.error.c_str());
        return 1;
    }
    window.showFullScreen();
    const int rc = app.exec();
    sqlite3_close(table.db);
    return rc;
}
