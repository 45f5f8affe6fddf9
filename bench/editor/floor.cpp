// The floor the editor is measured against: the least a Qt program does to show the question
// table in a grid. It reads every row with bare sqlite3_step into memory and shows a QTableView
// over them in a window of the editor's size. The cipher settings are the editor's, given by the
// caller, so that both derive the same key.
//   bench_editor_floor <db file> <password> <cipher page size> <kdf iterations>
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

namespace {

class RowsModel : public QAbstractTableModel {
public:
    explicit RowsModel(std::vector<std::pair<QString, QString>> rows) : rows_(std::move(rows)) {}
    int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        const auto& row = rows_[size_t(index.row())];
        return index.column() == 0 ? row.first : row.second;
    }

private:
    std::vector<std::pair<QString, QString>> rows_;
};

QString text(sqlite3_stmt* st, int col) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <db file> <password> <page size> <kdf iterations>\n",
                     argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    sqlite3_key(db, argv[2], int(std::strlen(argv[2])));
    const std::string pageSize = std::string("PRAGMA cipher_page_size = ") + argv[3];
    const std::string kdfIter = std::string("PRAGMA kdf_iter = ") + argv[4];
    if (sqlite3_exec(db, pageSize.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kdfIter.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select * from 题", -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    int qcol = -1, acol = -1;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
        QString name = QString::fromUtf8(sqlite3_column_name(st, i));
        if (name == QStringLiteral("题目")) qcol = i;
        if (name == QStringLiteral("答案")) acol = i;
    }
    std::vector<std::pair<QString, QString>> rows;
    while (sqlite3_step(st) == SQLITE_ROW) rows.emplace_back(text(st, qcol), text(st, acol));
    sqlite3_finalize(st);

    RowsModel model(std::move(rows));
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(18);
    view.setColumnWidth(0, 400);
    view.setColumnWidth(1, 400);
    view.resize(862, 562);
    view.show();
    int rc = app.exec();
    sqlite3_close(db);
    return rc;
}
