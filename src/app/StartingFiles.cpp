/*
 * Converts the arguments after argv[0] to strings, keeping their order.
 */
#include "StartingFiles.h"

#include "Utf16.h"

QStringList StartingFiles(int argc, char** argv) {
    QStringList files;
    for (int i = 1; i < argc; ++i)
        files.append(QString::fromStdU16String(zandrel::FromFileName(argv[i])));
    return files;
}
