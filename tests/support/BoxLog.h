#pragma once
// A message-box responder for tests: records every box and answers it by script.

#include "platform/app/MessageBox.h"

#include <QString>
#include <deque>
#include <functional>
#include <vector>

struct BoxLog {
    std::vector<MessageBoxRequest> boxes;
    // Answers for the next boxes, in order; after them `answer` decides, or else defaultAnswer.
    std::deque<int> answers;
    std::function<int(const MessageBoxRequest&)> answer;
    int defaultAnswer = IDOK;
    // Runs while the box is "open", before it is answered (to look at what shows under a box).
    std::function<void(const MessageBoxRequest&)> during;

    // Becomes the message-box responder; the owner removes it before it goes.
    void Install();
    std::vector<QString> Texts() const;
};
