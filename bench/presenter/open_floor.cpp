// The second yardstick: the work no presenter can skip. A second thread opens the bank with its
// key (the key derivation is the file format's) while the main thread makes the bare window of
// the minimal program; the window shows once the bank is open, as the presenter's does, whose
// creation opens the bank.
//   bench_presenter_open_floor <db file> <password> <cipher page size> <kdf iterations>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <db file> <password> <page size> <kdf iterations>\n",
                     argv[0]);
        return 2;
    }
    sqlite3* db = nullptr;
    bool opened = false;
    std::thread opener([&] {
        if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
        sqlite3_key(db, argv[2], int(std::strlen(argv[2])));
        const std::string pageSize = std::string("PRAGMA cipher_page_size = ") + argv[3];
        const std::string kdfIter = std::string("PRAGMA kdf_iter = ") + argv[4];
        sqlite3_exec(db, pageSize.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, kdfIter.c_str(), nullptr, nullptr, nullptr);
        // The first read derives the key and proves it.
        opened = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                              nullptr) == SQLITE_OK;
    });
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    QLabel label("答题活动标题", &window);
    label.move(48, 72);
    opener.join();
    if (!opened) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], db ? sqlite3_errmsg(db) : "");
        return 1;
    }
    window.showFullScreen();
    const int rc = app.exec();
    sqlite3_close(db);
    return rc;
}
