// While Sorvane runs it holds a named object by which its installer and uninstaller see that
// it is running, and ask for it to be closed before they replace or remove its files.
#pragma once

namespace sorvane {

// The object's names, which cmake/nsis/NSIS.template.in looks for: in the global namespace, so
// that an installer for everyone also sees a Sorvane of another signed-in user; in the
// session's own when the global one belongs to another user's Sorvane, whose object this user
// may not open (that Sorvane may end first).
inline constexpr wchar_t RUNNING_MARKER_NAME[] = L"Global\\Sorvane.Running";
inline constexpr wchar_t RUNNING_MARKER_SESSION_NAME[] = L"Local\\Sorvane.Running";

// Called once at start-up; the object is held until the process ends. Nothing on systems
// whose packages are not replaced by Sorvane's own installer.
void mark_program_running();

}  // namespace sorvane
