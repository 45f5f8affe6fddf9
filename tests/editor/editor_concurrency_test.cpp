// The editor posting while a presenter-side connection draws questions by number from the same
// file, at the same time.

#include "EditorFixture.h"

#include "questiondb/QuestionDb.h"

#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

TEST_F(EditorTest, PostsSucceedWhileAPresenterDrawsByNumber) {
    constexpr int kInitial = 20;
    constexpr int kPosts = 1000;
    constexpr int kPostsPerTurn = 10;
    MakeNumberedDatabase(kInitial);
    OpenEditor();

    // The presenter side draws among the records posted so far: each must be there, whole.
    std::atomic<int> written{kInitial};
    std::atomic<bool> done{false}, presenterEnded{false};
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
            const QRegularExpression question(QStringLiteral("^问题 (\\d+)$"));
            while (!done.load()) {
                const int number = std::uniform_int_distribution<int>(1, written.load())(rng);
                try {
                    query.Close();
                    query.SQL().Clear();
                    query.SQL().Add(questiondb::FetchByNumberStatement(QString::number(number)));
                    query.Open();
                } catch (const std::exception& e) {
                    if (failures++ == 0) firstProblem = e.what();
                    continue;
                }
                const QString q = query.FieldByName(questiondb::kQuestion)->AsString();
                const QString a = query.FieldByName(questiondb::kAnswer)->AsString();
                const auto m = question.match(q);
                if (!q.isEmpty() || !a.isEmpty()) ++found;
                if (!m.hasMatch() || m.captured(1) != QString::number(number) ||
                    a != QStringLiteral("答案 ") + m.captured(1)) {
                    if (inconsistent++ == 0)
                        firstProblem =
                            (QString::number(number) + ": " + q + " / " + a).toStdString();
                }
                ++draws;
            }
        } catch (const std::exception& e) {
            ++failures;
            firstProblem = e.what();
        }
        presenterEnded = true;
    });

    // The two take turns, however the threads are scheduled: the posts begin once the presenter
    // side has drawn (its key derivation, which holds a read lock, is then over), and after
    // every few posts the editor waits until it has drawn twice (once wholly after them).
    const auto presenterDraws = [&](int target) {
        for (int wait = 0; wait < 6000 && draws.load() < target && !presenterEnded; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return draws.load() >= target;
    };
    bool presenterStalled = !presenterDraws(1);
    for (int i = kInitial + 1; i <= kInitial + kPosts && !presenterStalled; ++i) {
        Form1->Memo2->SetText(QStringLiteral("问题 %1").arg(i));
        Form1->memo1->SetText(QStringLiteral("答案 %1").arg(i));
        Form1->Button1->Click();
        if (!boxes_.empty()) break;
        written = i;
        if (i % kPostsPerTurn == 0) presenterStalled = !presenterDraws(draws.load() + 2);
    }
    done = true;
    presenter.join();

    EXPECT_THAT(BoxTexts(), ::testing::IsEmpty()) << "a post failed";
    EXPECT_FALSE(presenterStalled) << "the presenter side drew nothing for half a minute";
    EXPECT_EQ(failures.load(), 0) << firstProblem;
    EXPECT_EQ(inconsistent.load(), 0) << firstProblem;
    EXPECT_GE(draws.load(), 2 * kPosts / kPostsPerTurn);
    EXPECT_EQ(found.load(), draws.load());
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), size_t(kInitial + kPosts));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].question, QStringLiteral("问题 %1").arg(i + 1));
        EXPECT_EQ(rows[i].answer, QStringLiteral("答案 %1").arg(i + 1));
    }
    EXPECT_EQ(Form1->ADOQuery1->RecordCount(), kInitial + kPosts);
}
