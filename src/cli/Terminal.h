#pragma once

namespace zandrel::cli {

// Whether standard error is a terminal (on Windows, a console) rather than a file or a pipe.
bool StandardErrorIsTerminal();

// How many columns standard error's terminal is wide: asked at each call, so a resized window
// counts at once; $COLUMNS or 80 where the terminal does not say.
int StandardErrorColumns();

#ifdef _WIN32
// Standard error's console handle, or nullptr when standard error is redirected.
void* StandardErrorConsole();
#endif

}  // namespace zandrel::cli
