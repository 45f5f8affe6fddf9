/*
 * Installs a responder that logs each box, shows it to `during`, then answers from the queue
 * first, then `answer`, then defaultAnswer.
 */
#include "BoxLog.h"

void BoxLog::Install() {
    SetMessageBoxResponder([this](const MessageBoxRequest& r) {
        boxes.push_back(r);
        if (during) during(r);
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return answer ? answer(r) : defaultAnswer;
    });
}

std::vector<QString> BoxLog::Texts() const {
    std::vector<QString> texts;
    for (const auto& b : boxes) texts.push_back(b.text);
    return texts;
}
