#include "Unit_main.h"

#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <utility>

#include "Application.h"
#include "BatchRun.h"
#include "Notices.h"
#include "OpenWithShell.h"
#include "PickFolder.h"
#include "SelectionFollowsText.h"
#include "SiteAddress.h"
#include "Utf16.h"

namespace {

const QString kStartupQuestion = QStringLiteral("您希望去官方查看最新软件吗？");

// Title bar with system menu, minimise and close; no maximise button.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

bool IsLeftClickRelease(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const auto* widget = static_cast<QWidget*>(watched);
    return mouse->button() == Qt::LeftButton &&
           widget->rect().contains(mouse->position().toPoint());
}

// The busy cursor over the program's windows while it lives, so that a click held during a file
// does not look ignored.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

TForm_main::TForm_main(StartupDraw drawStartupNumber, QWidget* parent)
    : QWidget(parent), FStartupDraw(std::move(drawStartupNumber)) {
    // Before the controls exist: changing the flags re-creates the window and would cut the
    // controls off from the window's font.
    setWindowFlags(kWindowFlags);
    setupUi(this);
    FitLabelsToText();
    BindEvents();
    // The created event runs before any event loop, so it is guarded here as the loop would.
    RunGuarded([this] { FormCreate(this); });
}

// Sizes are taken once the skin has handed the window's fonts down to every control.
void TForm_main::FitLabelsToText() {
    ensurePolished();
    for (QLabel* label : {lbl1, lbl2, lbl3, lbl4, lbl5, lbl6}) label->adjustSize();
}

void TForm_main::BindEvents() {
    connect(btn12, &QPushButton::clicked, this, [this] { btn12Click(btn12); });
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(btn1); });
    connect(btn11, &QPushButton::clicked, this, [this] { btn11Click(btn11); });
    dp1->setOnDragFile(
        [this](QObject* Sender, const QStringList& FileList) { dp1DragFile(Sender, FileList); });
    MakeSelectionFollowText(*cbb1);
    // Labels have no click signal: their mouse releases are watched here.
    lbl5->installEventFilter(this);
    lbl6->installEventFilter(this);
}

// The panel fills the client area at any size; the controls on it keep their places.
void TForm_main::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    dp1->setGeometry(rect());
}

bool TForm_main::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == lbl5 || watched == lbl6) && IsLeftClickRelease(watched, event)) {
        lbl6Click(watched);
    }
    return QWidget::eventFilter(watched, event);
}

void TForm_main::FormCreate(QObject*) {
    if (FStartupDraw() != kStartupQuestionNumber) return;
    if (AskYesNo(kStartupQuestion)) OpenWithShell(SiteAddress, QString(), kShowNormal);
}

void TForm_main::btn1Click(QObject*) {
    if (openpic1->Execute()) ReplaceSourceList(openpic1->Files());
}

// The drag messages of the window system are handled during a file, so as to answer the drag
// source; the drop itself is held like other input and replaces the list after the file.
void TForm_main::dp1DragFile(QObject*, const QStringList& FileList) {
    if (FFileUnderWay) {
        FHeldDrop = FileList;
        return;
    }
    ReplaceSourceList(FileList);
}

// Each path becomes one line, as given: a Linux file name may hold a line break, and a path
// split there would name files that do not exist.
void TForm_main::ReplaceSourceList(const QStringList& entries) {
    lst1->setUpdatesEnabled(false);
    lst1->clear();
    lst1->addItems(entries);
    lst1->setUpdatesEnabled(true);
}

void TForm_main::btn12Click(QObject*) {
    edt1->setText(PickFolder());
}

void TForm_main::lbl6Click(QObject*) {
    OpenWithShell(SiteAddress, QString(), kShowNormal);
}

void TForm_main::btn11Click(QObject*) {
    zandrel::RunBatchConversion(*this);
}

int TForm_main::FormatSelectionIndex() {
    return cbb1->currentIndex();
}

// A folder typed with "/" reaches the naming rules with the system's separator ("\\" on
// Windows, where "/" is no separator to them).
std::u16string TForm_main::FolderText() {
    return QDir::toNativeSeparators(edt1->text()).toStdU16String();
}

std::u16string TForm_main::ExtensionText() {
    return cbb1->currentText().toStdU16String();
}

int TForm_main::LineCount() {
    return lst1->count();
}

std::u16string TForm_main::Line(int index) {
    if (index < 0 || index >= lst1->count()) throw zandrel::EListIndexError(index);
    return lst1->item(index)->text().toStdU16String();
}

void TForm_main::SetProgressCaption(const std::u16string& caption) {
    // Through UTF-8, a file name's byte that is not part of UTF-8 is shown as U+FFFD.
    lbl4->setText(QString::fromUtf8(zandrel::ToUtf8(caption)));
    lbl4->adjustSize();
}

void TForm_main::ConvertFile(const std::u16string& source, const std::u16string& destination,
                             const std::function<void()>& convert) {
    BusyCursor busy;
    FFileUnderWay = true;
    const auto afterFile = qScopeGuard([this] {
        FFileUnderWay = false;
        DeliverHeldDrop();
    });
    FWorker.Run([&] {
        if (FFileConversion)
            FFileConversion(source, destination, convert);
        else
            convert();
    });
}

// Posted, the drop is handled where held input is: at the next processing of pending messages.
void TForm_main::DeliverHeldDrop() {
    if (!FHeldDrop) return;
    QMetaObject::invokeMethod(
        this, [this, files = *std::exchange(FHeldDrop, std::nullopt)] { ReplaceSourceList(files); },
        Qt::QueuedConnection);
}

void TForm_main::SetFileConversion(FileConversion conversion) {
    FFileConversion = std::move(conversion);
}

// Input that the window system hands over in this pass reaches the controls in it too. On
// Windows Qt turns each input message dispatched here into an event that it delivers only at the
// start of its next pass, which would be during the next file, where input waits.
void TForm_main::ProcessMessages() {
    QCoreApplication::processEvents();
    QWindowSystemInterface::flushWindowSystemEvents();
}

void TForm_main::ShowInfo(const std::u16string& text) {
    ::ShowInfo(QString::fromStdU16String(text));
}

void ShowCentred(QWidget& window) {
    const QRect desktop = window.screen()->availableGeometry();
    window.move(desktop.center() - window.rect().center());
    window.show();
}
