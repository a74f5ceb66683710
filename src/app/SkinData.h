#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Paints the window it sits on, and the standard controls on it, with a stylesheet skin kept
// in the program's resources. The skin styles frames, buttons, edit and list boxes only: the
// fonts and text colours that the window gives its controls stay as they are.
//
// Writing Active applies the skin (true) or takes it off (false) at once, on every write.
class TSkinData : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Skin READ Skin WRITE setSkin)
    Q_PROPERTY(bool Active READ Active WRITE setActive)

public:
    explicit TSkinData(QObject* parent = nullptr);

    // Resource path of the stylesheet, e.g. ":/skin/zandrel.qss".
    QString Skin() const { return FSkin; }
    void setSkin(const QString& resource);

    bool Active() const { return FActive; }
    void setActive(bool active);

private:
    QString FSkin;
    bool FActive = false;

    QWidget* SkinnedWindow() const;
    void Apply();
};
