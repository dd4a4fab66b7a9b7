// Records every message box instead of showing it, so tests can check kind, title and text.
#pragma once

#include <QString>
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
        boxes.push_back({RecordedBox::Kind::warning, title, text});
    }
    void error(const QString& title, const QString& text) override {
        boxes.push_back({RecordedBox::Kind::error, title, text});
    }
    void information(const QString& title, const QString& text) override {
        boxes.push_back({RecordedBox::Kind::information, title, text});
    }

    std::vector<RecordedBox> boxes;
};

}  // namespace sorvane::testing
