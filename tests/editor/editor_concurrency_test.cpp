// The editor posting while a presenter-side connection draws questions by number from the same
// file, at the same time.

#include "EditorFixture.h"

#include "questiondb/QuestionDb.h"

#include <QRegularExpression>

#include <atomic>
#include <random>
#include <thread>

TEST_F(EditorTest, PostsSucceedWhileAPresenterDrawsByNumber) {
    constexpr int kInitial = 20;
    constexpr int kPosts = 1000;
    MakeNumberedDatabase(kInitial);
    OpenEditor();

    std::atomic<bool> done{false};
    std::atomic<int> draws{0}, found{0}, failures{0}, inconsistent{0};
    std::string firstProblem;
    std::thread presenter([&] {
        try {
            TADOConnection connection;
            questiondb::SetupConnection(connection, QString::fromLatin1(kPassword));
            TADOQuery query;
            questiondb::SetupQuestionQuery(query, connection);
            connection.Open();
            query.Open();
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> pick(1, kInitial + kPosts);
            const QRegularExpression question(QStringLiteral("^问题 (\\d+)$"));
            while (!done.load()) {
                const int number = pick(rng);
                try {
                    query.Close();
                    query.SQL().Clear();
                    query.SQL().Add(questiondb::FetchByNumberStatement(QString::number(number)));
                    query.Open();
                } catch (const std::exception& e) {
                    if (failures++ == 0) firstProblem = e.what();
                    continue;
                }
                ++draws;
                const QString q = query.FieldByName(questiondb::kQuestion)->AsString();
                const QString a = query.FieldByName(questiondb::kAnswer)->AsString();
                if (q.isEmpty() && a.isEmpty()) continue; // not written yet
                ++found;
                const auto m = question.match(q);
                if (!m.hasMatch() || a != QStringLiteral("答案 ") + m.captured(1)) {
                    if (inconsistent++ == 0)
                        firstProblem =
                            (QString::number(number) + ": " + q + " / " + a).toStdString();
                }
            }
        } catch (const std::exception& e) {
            ++failures;
            firstProblem = e.what();
        }
    });

    for (int i = kInitial + 1; i <= kInitial + kPosts; ++i) {
        Form1->Memo2->SetText(QStringLiteral("问题 %1").arg(i));
        Form1->memo1->SetText(QStringLiteral("答案 %1").arg(i));
        Form1->Button1->Click();
        if (!boxes_.empty()) break;
    }
    done = true;
    presenter.join();

    EXPECT_THAT(BoxTexts(), ::testing::IsEmpty()) << "a post failed";
    EXPECT_EQ(failures.load(), 0) << firstProblem;
    EXPECT_EQ(inconsistent.load(), 0) << firstProblem;
    EXPECT_GT(draws.load(), 0);
    EXPECT_GT(found.load(), 0);
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), size_t(kInitial + kPosts));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].question, QStringLiteral("问题 %1").arg(i + 1));
        EXPECT_EQ(rows[i].answer, QStringLiteral("答案 %1").arg(i + 1));
    }
    EXPECT_EQ(Form1->ADOQuery1->RecordCount(), kInitial + kPosts);
}
