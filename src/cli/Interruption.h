#pragma once

namespace zandrel::cli {

// Ctrl-C (SIGINT; on Windows also Ctrl-Break) only raises a flag: files under way finish,
// and no new one starts.
void CatchInterruption();
bool Interrupted();

}  // namespace zandrel::cli
