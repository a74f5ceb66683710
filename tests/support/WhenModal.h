#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace zandrel::test {

// Answers the next modal dialog or message box: a timer looks for it while the code under test
// runs its modal loop, and hands it once to the given answer, which must close it.
class WhenModal {
public:
    explicit WhenModal(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }

    // Whether a modal widget has appeared and been answered.
    bool Answered() const { return answered_; }

private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    bool answered_ = false;

    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        timer_.stop();
        answered_ = true;
        answer_(modal);
    }
};

}  // namespace zandrel::test
