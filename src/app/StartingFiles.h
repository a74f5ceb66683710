#pragma once

#include <QStringList>

// The files named on the program's command line once Qt has taken its own options: what a
// file manager's "Open with" hands over. Each keeps the bytes of its name, also where they
// are not UTF-8.
QStringList StartingFiles(int argc, char** argv);
