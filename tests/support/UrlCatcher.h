#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

#include "OpenWithShell.h"

namespace zandrel::test {

// Takes the place of the desktop's handler for a URL scheme while it lives, and records every
// URL that would have been opened. On Windows, where launches go to the shell, it takes the
// shell's place: a target with one of the schemes is recorded, any other refused.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    explicit UrlCatcher(const QStringList& schemes) : schemes_(schemes) {
#ifdef _WIN32
        SetShellExecuteCall([this](const QString& target, const QString&, const QString&, int) {
            const QUrl url(target);
            if (!schemes_.contains(url.scheme())) return false;
            Open(url);
            return true;
        });
#else
        for (const QString& scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
#endif
    }
    ~UrlCatcher() override {
#ifdef _WIN32
        SetShellExecuteCall(nullptr);
#else
        for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
#endif
    }

    const QList<QUrl>& Opened() const {
        return opened_;
    }

public slots:
    void Open(const QUrl& url) {
        opened_.append(url);
    }

private:
    QStringList schemes_;
    QList<QUrl> opened_;
};

}  // namespace zandrel::test
