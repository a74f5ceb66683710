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
    bool handled = true;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

QString TApplication::Title() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void TApplication::ShowException(const char* message) {
    const QString text = QString::fromStdString(zandrel::ErrorBoxText(message));
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok);
    box.exec();
}

void RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const SilentAbort&) {
    } catch (const std::exception& error) {
        TApplication::ShowException(error.what());
    }
}
