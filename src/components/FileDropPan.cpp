#include "FileDropPan.h"

#include <QChildEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <utility>

#include "EInvalidOperation.h"
#include "Utf16.h"

namespace {

// The path of a local file URL, every byte of its name kept. Qt decodes the path as UTF-8 and
// puts U+FFFD where a byte is not part of it (a GBK name from an archive made on Windows), so
// that name would name no file; the URL's percent-encoded form still holds the bytes, which
// become lone surrogates the conversion core gives back to the system unchanged.
QString LocalFilePath(const QUrl& url) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(url.toLocalFile());
#else
    if (!url.host().isEmpty()) return url.toLocalFile();
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return QString::fromStdU16String(zandrel::FromFileName(bytes.toStdString()));
#endif
}

bool HasLocalFile(const QMimeData* data) {
    if (data == nullptr) return false;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) return true;
    }
    return false;
}

}  // namespace

TAIFileDropPan::TAIFileDropPan(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAcceptFile(true);
}

TAIFileDropPan::~TAIFileDropPan() {
    if (parentWidget() != nullptr && FAcceptFile) setAcceptFile(false);
}

void TAIFileDropPan::setOnDragFile(TDragFileEvent handler) {
    FDragFileEvent = std::move(handler);
}

void TAIFileDropPan::setAcceptFile(bool accept) {
    FAcceptFile = accept;
    if (parentWidget() == nullptr) throw EInvalidOperation::NoParentWindow(objectName());
    setAcceptDrops(accept);
}

bool TAIFileDropPan::TakesDrag(const QMimeData* data) const {
    return FAcceptFile && HasLocalFile(data);
}

void TAIFileDropPan::dragEnterEvent(QDragEnterEvent* event) {
    if (TakesDrag(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TAIFileDropPan::dragMoveEvent(QDragMoveEvent* event) {
    if (TakesDrag(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TAIFileDropPan::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    WithDropFiles(event->mimeData());
}

void TAIFileDropPan::WithDropFiles(const QMimeData* data) {
    FileList.clear();
    if (data != nullptr) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) FileList.append(LocalFilePath(url));
        }
    }
    if (FDragFileEvent) FDragFileEvent(this, FileList);
    emit DragFile(this, FileList);
}

// Child controls that take drops of their own (an edit box takes text) would keep file drags
// from the panel. Every descendant is watched so that a file drag over it comes to the panel.
void TAIFileDropPan::childEvent(QChildEvent* event) {
    QFrame::childEvent(event);
    if (event->added()) WatchSubtree(event->child());
}

void TAIFileDropPan::WatchSubtree(QObject* object) {
    object->installEventFilter(this);
    for (QObject* descendant : object->findChildren<QObject*>()) {
        descendant->installEventFilter(this);
    }
}

bool TAIFileDropPan::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded:
            WatchSubtree(static_cast<QChildEvent*>(event)->child());
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return TakeOverChildDrag(watched, event);
        default:
            return false;
    }
}

bool TAIFileDropPan::TakeOverChildDrag(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType() || !isAncestorOf(static_cast<QWidget*>(watched))) return false;
    auto* dropEventOfChild = static_cast<QDropEvent*>(event);
    if (!TakesDrag(dropEventOfChild->mimeData())) return false;
    dropEventOfChild->acceptProposedAction();
    if (event->type() == QEvent::Drop) WithDropFiles(dropEventOfChild->mimeData());
    return true;
}
