/*
 * Builds the file type list of a dialog from one table of extensions and keeps the paths the user
 * picks. Execute() passes Filters() to a new dialog on each call, so a row added to the table
 * shows up both as its own entry and in the combined one.
 */
#include "OpenPictureDialog.h"

#include <QDir>
#include <QFileDialog>

namespace {

struct PictureType {
    const char* description;
    QStringList extensions;
};

// The containers the converter decodes.
const PictureType kPictureTypes[] = {
    {"JPEG Images", {"jpg", "jpeg", "jpe", "jfif"}},
    {"PNG Images", {"png"}},
    {"GIF Images", {"gif"}},
    {"Bitmaps", {"bmp", "dib"}},
    {"TIFF Images", {"tif", "tiff"}},
    {"Icons", {"ico"}},
    {"WebP Images", {"webp"}},
};

QString Patterns(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) patterns << "*." + extension;
    return patterns.join(' ');
}

// Qt takes the patterns from inside the parentheses: bmp and dib give "Bitmaps (*.bmp *.dib)".
QString Entry(const QString& description, const QStringList& extensions) {
    return QStringLiteral("%1 (%2)").arg(description, Patterns(extensions));
}

}  // namespace

TOpenPictureDialog::TOpenPictureDialog(QObject* parent) : QObject(parent) {}

QStringList TOpenPictureDialog::Filters() {
    QStringList all;
    QStringList entries;
    for (const PictureType& type : kPictureTypes) {
        all << type.extensions;
        entries << Entry(QString::fromLatin1(type.description), type.extensions);
    }
    // Built after the loop, once every extension has been gathered.
    entries.prepend(Entry(QStringLiteral("All"), all));
    return entries;
}

bool TOpenPictureDialog::Execute() {
    QFileDialog dialog(qobject_cast<QWidget*>(parent()));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(Filters());
    if (dialog.exec() != QDialog::Accepted) return false;
    // Reached only on acceptance, so a cancel keeps the earlier choice.
    FFiles.clear();
    for (const QString& file : dialog.selectedFiles()) FFiles << QDir::toNativeSeparators(file);
    return true;
}
