#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace zandrel::test {

// Takes the place of the desktop's handler for a URL scheme while it lives, and records every
// URL that would have been opened.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    explicit UrlCatcher(const QStringList& schemes) : schemes_(schemes) {
        for (const QString& scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~UrlCatcher() override {
        for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
    }

    const QList<QUrl>& Opened() const { return opened_; }

public slots:
    void Open(const QUrl& url) { opened_.append(url); }

private:
    QStringList schemes_;
    QList<QUrl> opened_;
};

}  // namespace zandrel::test
