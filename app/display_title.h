// What the window shows of a title. A stored title can be a hundred megabytes long, and Qt
// lays out and measures the whole text of everything it paints, so every widget gets a
// bounded text; matching, the chosen title and decrypting always use the title as stored.
#pragma once

#include <QString>
#include <string_view>

namespace sorvane {

// Characters of a title that the list rows and the closed box show.
inline constexpr qsizetype DISPLAY_TITLE_LENGTH = 200;
// Characters of a title that a tooltip and a screen reader's description hold: more than
// anyone types, so two titles that differ late can still be told apart.
inline constexpr qsizetype WHOLE_TITLE_LENGTH = 4096;
// Characters per line of a tooltip: Qt shows a plain-text tooltip on one line.
inline constexpr qsizetype TOOLTIP_LINE_LENGTH = 100;

// `title` whole when short, else its first DISPLAY_TITLE_LENGTH characters (never half of a
// surrogate pair) and "…".
QString display_title(const QString& title);

// `title` bounded in the same way at WHOLE_TITLE_LENGTH characters and broken into lines of
// at most TOOLTIP_LINE_LENGTH characters, after a space where there is one.
QString tooltip_title(const QString& title);

// What a screen reader's description adds to the shown title: the title bounded at
// WHOLE_TITLE_LENGTH where display_title cuts it, else nothing.
QString described_title(const QString& title);

// The start of a title's UTF-8 bytes that holds at least `characters` characters and one more
// (or the whole title), cut between two characters: what a bounded text needs to be made.
std::string_view utf8_title_start(std::string_view title, qsizetype characters);

}  // namespace sorvane
