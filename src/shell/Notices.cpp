#include "Notices.h"

#include <QMessageBox>

// Both boxes have no parent: they belong to the application, not to the main window.

void ShowInfo(const QString& text) {
    QMessageBox box(QMessageBox::Information, kNoticeCaption, text, QMessageBox::Ok);
    box.exec();
}

bool AskYesNo(const QString& text) {
    QMessageBox box(QMessageBox::Question, kNoticeCaption, text,
                    QMessageBox::Yes | QMessageBox::No);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Yes;
}
