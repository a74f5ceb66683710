#pragma once

#include <QObject>
#include <QStringList>

// The picture-open dialog: one existing picture file, chosen from a list of the picture types
// the converter reads, with an entry for all of them first.
class TOpenPictureDialog : public QObject {
    Q_OBJECT

public:
    explicit TOpenPictureDialog(QObject* parent = nullptr);

    // The dialog's file-type entries in the order it lists them ("All (...)" first).
    static QStringList Filters();

    // Shows the dialog modally; true when the user chose a file, false on cancel.
    bool Execute();

    // The chosen files (one with single selection), from the last Execute that returned true.
    const QStringList& Files() const { return FFiles; }

private:
    QStringList FFiles;
};
