#pragma once

#include <QApplication>
#include <QString>
#include <functional>

// The application object. Its notify() is the top-level error handler: an exception that an
// event handler raises ends that handler and is shown in an error box; SilentAbort ends it
// without a word. Event processing then goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The program sets no title of its own: it is the executable's file name without extension.
    static QString Title();

    // The error box: critical icon, OK button, the title as caption, the message with "."
    // appended when its last character sorts after ".".
    static void ShowException(const char* message);
};

// Runs a handler as the top-level error handler guards it: an error it raises ends it and is
// shown in the error box, SilentAbort without a word; nothing goes further.
void RunGuarded(const std::function<void()>& handler);
