#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "BatchHost.h"
#include "FileWorker.h"
#include "StartupDraw.h"
#include "ui_Unit_main.h"

// The program's only window. Its controls come from the stored layout (Unit_main.ui) and hold
// all of the program's working state: the source list (lst1), the target extension (cbb1),
// the output folder (edt1) and the progress line (lbl4). The window is also the host of the
// batch conversion run, which reads and writes those controls, and it converts the run's files
// on its FileWorker so that it stays painted while a file converts.
class TForm_main : public QWidget, public Ui::TForm_main, public zandrel::BatchHost {
    Q_OBJECT

public:
    // What a test puts around the run's own conversion of a file, `convert`, which it may call
    // or leave out.
    using FileConversion =
        std::function<void(const std::u16string& source, const std::u16string& destination,
                           const std::function<void()>& convert)>;

    // Builds the window from its layout and runs FormCreate while it is still hidden; an error
    // in FormCreate is shown as the top-level error handler shows it, and the window stays.
    // drawStartupNumber decides whether the start-up question is asked.
    explicit TForm_main(StartupDraw drawStartupNumber = ClockSeededStartupDraw,
                        QWidget* parent = nullptr);

    // Event handlers.
    void btn12Click(QObject* Sender);
    void dp1DragFile(QObject* Sender, const QStringList& FileList);
    void btn1Click(QObject* Sender);
    void btn11Click(QObject* Sender);
    void lbl6Click(QObject* Sender);
    void FormCreate(QObject* Sender);

    // The batch run's view of the controls.
    int FormatSelectionIndex() override;
    std::u16string FolderText() override;
    std::u16string ExtensionText() override;
    int LineCount() override;
    std::u16string Line(int index) override;
    void SetProgressCaption(const std::u16string& caption) override;
    void ConvertFile(const std::u16string& source, const std::u16string& destination,
                     const std::function<void()>& convert) override;
    void ProcessMessages() override;
    void ShowInfo(const std::u16string& text) override;

    void SetFileConversion(FileConversion conversion);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    StartupDraw FStartupDraw;
    FileConversion FFileConversion;
    FileWorker FWorker;
    bool FFileUnderWay = false;
    // Files dropped while a file converts, for the list once it is done.
    std::optional<QStringList> FHeldDrop;

    void BindEvents();
    void FitLabelsToText();
    void ReplaceSourceList(const QStringList& entries);
    void DeliverHeldDrop();
};

// Shows the window centred on its screen.
void ShowCentred(QWidget& window);
