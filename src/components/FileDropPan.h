#pragma once

#include <QFrame>
#include <QMetaType>
#include <QStringList>
#include <functional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

// Handler of one drop: the panel that took it and the full paths of the dropped files. The list
// is the panel's own and stays valid until the next drop.
using TDragFileEvent = std::function<void(QObject* Sender, const QStringList& FileList)>;
Q_DECLARE_METATYPE(TDragFileEvent)

// A framed container panel that takes local files dragged onto it, anywhere over it or its
// child controls. Every drop replaces FileList with the dropped paths, in the order the drag
// lists them, and is reported once: to the OnDragFile handler when one is assigned, then
// through the DragFile signal.
//
// The panel needs a parent: construction, and any later write of AcceptFile while it has none,
// throws EInvalidOperation.
class TAIFileDropPan : public QFrame {
    Q_OBJECT
    Q_PROPERTY(TDragFileEvent OnDragFile READ OnDragFile WRITE setOnDragFile)
    Q_PROPERTY(bool AcceptFile READ AcceptFile WRITE setAcceptFile)

public:
    explicit TAIFileDropPan(QWidget* parent);
    ~TAIFileDropPan() override;

    TDragFileEvent OnDragFile() const { return FDragFileEvent; }
    void setOnDragFile(TDragFileEvent handler);

    bool AcceptFile() const { return FAcceptFile; }
    // Turns drop acceptance on or off at once, on every write.
    void setAcceptFile(bool accept);

signals:
    void DragFile(QObject* Sender, const QStringList& FileList);

protected:
    // Full paths of the latest drop; empty until the first one.
    QStringList FileList;

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDragFileEvent FDragFileEvent;
    bool FAcceptFile = false;

    bool TakesDrag(const QMimeData* data) const;
    void WithDropFiles(const QMimeData* data);
    void WatchSubtree(QObject* object);
    bool TakeOverChildDrag(QObject* watched, QEvent* event);
};
