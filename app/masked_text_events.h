// What screen readers hear of a password field's text: one "*" per character, never the text.
#pragma once

namespace sorvane {

// Rewrites every accessibility event that carries text typed into, pasted into or cleared from
// a QLineEdit in password mode, so that it carries as many "*" instead (and nothing at all for
// a field that shows nothing). Installing it again changes nothing.
void install_masked_text_events();

}  // namespace sorvane
