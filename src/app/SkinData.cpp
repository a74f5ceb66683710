#include "SkinData.h"

#include <QFile>
#include <QFont>
#include <QWidget>
#include <stdexcept>

namespace {

QString ReadSkin(const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Skin not found: " + resource.toStdString());
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace

TSkinData::TSkinData(QObject* parent) : QObject(parent) {}

void TSkinData::setSkin(const QString& resource) {
    FSkin = resource;
    if (FActive) Apply();
}

void TSkinData::setActive(bool active) {
    FActive = active;
    Apply();
}

QWidget* TSkinData::SkinnedWindow() const {
    auto* owner = qobject_cast<QWidget*>(parent());
    return owner == nullptr ? nullptr : owner->window();
}

void TSkinData::Apply() {
    QWidget* window = SkinnedWindow();
    if (window == nullptr) return;
    const QFont font = window->font();
    window->setStyleSheet(FActive && !FSkin.isEmpty() ? ReadSkin(FSkin) : QString());
    // Without a skin Qt leaves the controls with the application's font rather than the
    // window's; writing the window's font again hands it down.
    if (!FActive) {
        window->setFont(QFont());
        window->setFont(font);
    }
}
