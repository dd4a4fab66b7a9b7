// The message boxes the two actions show, each with its kind, title and text as the user reads
// them: what the action tests expect to have been recorded.
#pragma once

#include <QString>

#include "tests/support/recording_message_boxes.h"

namespace sorvane::testing::expected_boxes {

inline RecordedBox box(RecordedBox::Kind kind, const char* title, const char* text) {
    return {kind, QString::fromUtf8(title), QString::fromUtf8(text)};
}

using Kind = RecordedBox::Kind;

inline const RecordedBox SAVE_MISSING_INPUT =
    box(Kind::warning, "Warning", "Title, text and master key are required!");
inline const RecordedBox INVALID_TITLE =
    box(Kind::error, "Invalid Title",
        "A title must be a single line and must not contain ---ENTRY---.");
inline const RecordedBox DUPLICATE_TITLE =
    box(Kind::error, "Duplicate Title",
        "An entry with this title already exists.\nPlease choose a different title.");
inline const RecordedBox SAVED =
    box(Kind::information, "Success", "Encrypted & saved successfully!");
inline const RecordedBox DECRYPT_MISSING_INPUT =
    box(Kind::warning, "Warning", "Select title and enter master key!");
inline const RecordedBox FILE_NOT_FOUND = box(Kind::error, "Error", "File not found!");
inline const RecordedBox ENTRY_NOT_FOUND = box(Kind::error, "Error", "Entry not found");
inline const RecordedBox WRONG_MASTER_KEY = box(Kind::error, "Error", "Wrong master key");
inline const RecordedBox DECRYPTED = box(Kind::information, "Success", "Decrypted");

}  // namespace sorvane::testing::expected_boxes
