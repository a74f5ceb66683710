/*
 * Runs a directory chooser modally; value(0) gives an empty path if the selection is empty.
 */
#include "PickFolder.h"

#include <QDir>
#include <QFileDialog>

#include "SilentAbort.h"

QString PickFolder() {
    QFileDialog chooser;
    chooser.setFileMode(QFileDialog::Directory);
    if (chooser.exec() != QDialog::Accepted) throw SilentAbort();
    return QDir::toNativeSeparators(chooser.selectedFiles().value(0));
}
