// The program's window for tests that drive it from outside, with real input on an X display:
// set up as the program's main sets it up, without the start-up question. While it runs it keeps
// a report file up to date with what the window shows, for the driving test to read:
//
//   list<TAB>PATH          one line per list item, top to bottom
//   folder<TAB>TEXT        the folder box
//   progress<TAB>TEXT      the progress line
//   at<TAB>NAME<TAB>X Y    the middle of the control NAME, in the screen's pixels
//   scale<TAB>RATIO        the window's device pixel ratio (2 on a screen of 192 dpi)
//   cut<TAB>NAME<TAB>HOW   a control whose text is wider or taller than the room it has,
//                          or whose room lies partly outside the window
//
//   zandrel-window-under-x REPORT [SLOW-FILE-MS]
//
// SLOW-FILE-MS makes every file take that long before it is converted, as a large one would.

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QStyleOptionButton>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Application.h"
#include "FontSubstitutes.h"
#include "PlatformTranslations.h"
#include "Unit_main.h"

namespace {

// The room a control has for its text: a label's inside, a button's area within its bevel.
QRect TextRoom(const QWidget& control) {
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    return control.contentsRect();
}

QString Text(const QWidget& control) {
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) return button->text();
    return static_cast<const QLabel&>(control).text();
}

// Where the control's text does not fit it, or its room for the text is not wholly within the
// window: what the text needs and the room it has, in the window's coordinates. Empty where it
// fits.
QString TextCut(const QWidget& control, const QWidget& window) {
    const QSize needed = control.fontMetrics().size(Qt::TextSingleLine, Text(control));
    const QRect room = TextRoom(control);
    const QRect roomInWindow(control.mapTo(&window, room.topLeft()), room.size());
    if (needed.width() <= room.width() && needed.height() <= room.height() &&
        window.rect().contains(roomInWindow)) {
        return {};
    }
    return QStringLiteral("%1x%2 in %3x%4 at %5,%6")
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height())
        .arg(roomInWindow.x())
        .arg(roomInWindow.y());
}

QByteArray Report(const TForm_main& window) {
    QString report;
    for (int row = 0; row < window.lst1->count(); ++row) {
        report += "list\t" + window.lst1->item(row)->text() + "\n";
    }
    report += "folder\t" + window.edt1->text() + "\n";
    report += "progress\t" + window.lbl4->text() + "\n";
    const qreal scale = window.devicePixelRatio();
    report += QStringLiteral("scale\t%1\n").arg(scale);
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             window.lst1, window.btn1, window.btn11, window.btn12, window.cbb1, window.edt1}) {
        const QPoint middle = control->mapToGlobal(control->rect().center());
        report += QStringLiteral("at\t%1\t%2 %3\n")
                      .arg(control->objectName())
                      .arg(qRound(middle.x() * scale))
                      .arg(qRound(middle.y() * scale));
    }
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             window.lbl1, window.lbl2, window.lbl3, window.lbl4, window.lbl5, window.lbl6,
             window.lbl7, window.btn1, window.btn11, window.btn12}) {
        const QString cut = TextCut(*control, window);
        if (!cut.isEmpty()) report += "cut\t" + control->objectName() + "\t" + cut + "\n";
    }
    return report.toUtf8();
}

void Write(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
        file.commit();
    }
}

}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: %s REPORT [SLOW-FILE-MS]\n", argv[0]);
        return 2;
    }
    InstallFontSubstitutes();
    InstallPlatformTranslations();
    TForm_main window([] { return 0; });
    if (arguments.size() > 2) {
        const std::chrono::milliseconds slowness(arguments[2].toInt());
        window.SetFileConversion([slowness](const std::u16string&, const std::u16string&,
                                            const std::function<void()>& convert) {
            std::this_thread::sleep_for(slowness);
            convert();
        });
    }
    ShowCentred(window);

    // Timers wait while a file converts, posted events do not: a thread of its own asks for the
    // report, so that it shows what the window shows during a file too.
    QByteArray written;
    const auto report = [&] {
        const QByteArray content = Report(window);
        if (content == written) return;
        Write(arguments[1], content);
        written = content;
    };
    std::atomic<bool> running = true;
    std::thread reporter([&] {
        while (running) {
            QMetaObject::invokeMethod(&window, report, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const int status = application.exec();
    running = false;
    reporter.join();
    return status;
}
