#pragma once
// The editor's window on a temporary database, with every box recorded and answered by script.

#include "editor/Unit1.h"
#include "tests/support/BoxLog.h"

#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <ostream>
#include <optional>
#include <vector>

class QAbstractItemView;
class QHeaderView;

// A row of the table as the file holds it; nullopt is a column without a value.
struct StoredRow {
    qint64 number;
    std::optional<QString> question;
    std::optional<QString> answer;
};

class EditorTest : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "editor-test-pw";

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Makes db.DLL in the working directory with these records.
    void MakeDatabase(const std::vector<std::pair<QString, QString>>& records);
    // Records "问题 i" / "答案 i" for i = 1..n.
    void MakeNumberedDatabase(int n);
    // Creates and shows the window, as the program does; the grid has the focus.
    void OpenEditor();
    void CloseEditor();

    // Reads the file as it is now, in the order of the record numbers.
    std::vector<StoredRow> Stored() const;
    QString DatabasePath() const;

    // Answers for the next boxes, in order; a box without a scripted answer gets IDOK for an OK
    // box and IDNO otherwise.
    void Answer(int id) { answers_.push_back(id); }
    std::vector<QString> BoxTexts() const { return boxLog_.Texts(); }

    // Grid geometry and input, in the grid's own widgets.
    QAbstractItemView* GridView() const;
    QHeaderView* Titles() const;
    QHeaderView* Indicator() const;
    void ClickCell(int col, int row, Qt::MouseButton button = Qt::LeftButton);
    void ClickTitle(int col);
    void ClickIndicator(int row);
    void ClickBelowRows();
    void GridKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    int CurrentRecNo() const { return Form1->ADOQuery1->RecNo(); }
    // The current row lies wholly inside the grid's visible rows.
    ::testing::AssertionResult CurrentRowShowsWhole() const;

    std::unique_ptr<QTemporaryDir> dir_;
    BoxLog boxLog_;
    std::vector<MessageBoxRequest>& boxes_ = boxLog_.boxes;
    std::deque<int>& answers_ = boxLog_.answers;
    // Called at each box before it is answered (to look at the window while it shows).
    std::function<void(const MessageBoxRequest&)>& onBox_ = boxLog_.during;
};
