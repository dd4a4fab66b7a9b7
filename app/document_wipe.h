// Wiping what a text document holds before it lets go of it.
#pragma once

class QTextDocument;

namespace sorvane {

// Wipes every character `document` holds: QTextDocument keeps all text ever put into it (an
// edit or a removal only adds to its one store, which the undo history points into) until it
// is cleared, and then frees that store without wiping it. The document must be cleared right
// after, before anything reads or draws it again.
void wipe_document_text(QTextDocument& document);

}  // namespace sorvane
