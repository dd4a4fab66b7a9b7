// What screen readers are told of the note area: the note's own text, as note_text() and copies
// give it, with every offset counted in it. Qt's own interface reads the document, where the
// soft breaks of a long line are line ends and every line end is one character.
#pragma once

namespace sorvane {

// Makes every NoteEdit answer screen readers through the interface of note_accessible.cpp.
// Installing it again changes nothing.
void install_note_accessibility();

}  // namespace sorvane
