#pragma once

#include <QString>
#include <stdexcept>

// An operation that the control cannot carry out in its present state. what() is UTF-8.
class EInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // A control that needs a parent window for the operation has none.
    static EInvalidOperation NoParentWindow(const QString& controlName) {
        return EInvalidOperation(
            QStringLiteral("Control '%1' has no parent window").arg(controlName).toStdString());
    }
};
