#include "Application.h"

#include <QFileInfo>
#include <QMessageBox>
#include <exception>

#include "ErrorText.h"
#include "SilentAbort.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Qt delivers every event through here, nested runs of the event loop included, so an error
// raised in a handler called from a nested run ends that handler only.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const SilentAbort&) {
        return true;
    } catch (const std::exception& error) {
        ShowException(error.what());
        return true;
    }
}

QString TApplication::Title() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void TApplication::ShowException(const char* message) {
    const QString text = QString::fromStdString(zandrel::ErrorBoxText(message));
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok);
    box.exec();
}
