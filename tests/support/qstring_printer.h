// Lets GoogleTest print a QString as its text in failure messages, not as raw UTF-16 units.
#pragma once

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
