// Records every message box instead of showing it, so tests can check kind, title and text.
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "app/message_boxes.h"

namespace sorvane::testing {

struct RecordedBox {
    enum class Kind { warning, error, information };
    Kind kind;
    QString title;
    QString text;

    bool operator==(const RecordedBox&) const = default;
};

class RecordingMessageBoxes final : public MessageBoxes {
  public:
    void warning(const QString& title, const QString& text) override {
        record({RecordedBox::Kind::warning, title, text});
    }
    void error(const QString& title, const QString& text) override {
        record({RecordedBox::Kind::error, title, text});
    }
    void information(const QString& title, const QString& text) override {
        record({RecordedBox::Kind::information, title, text});
    }

    std::vector<RecordedBox> boxes;
    // Called as each box comes up, while a real modal box would still block the window, so a
    // test can note what the user sees beside it.
    std::function<void()> on_box;

  private:
    void record(RecordedBox box) {
        if (on_box) {
            on_box();
        }
        boxes.push_back(std::move(box));
    }
};

}  // namespace sorvane::testing
