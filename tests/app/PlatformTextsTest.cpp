#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>

#include "Application.h"
#include "Notices.h"
#include "OffscreenPlatform.h"
#include "PickFolder.h"
#include "PlatformTranslations.h"
#include "SilentAbort.h"
#include "Unit_main.h"
#include "WhenModal.h"

// The platform's own texts (message box buttons, file dialogs) under the locale the program
// starts in. CTest runs this program under LANG=zh_CN.UTF-8 (ChineseDesktop tests) and under
// LANG=C.UTF-8 (PlainDesktop tests); main() loads the translations as the program's main does.
namespace {

using zandrel::test::WhenModal;

bool gTranslationsInstalled = false;

// A text without its keyboard mnemonic: "是(&Y)" and "&Yes" read "是" and "Yes".
QString Shown(QString text) {
    static const QRegularExpression mnemonic(QStringLiteral(R"(\(&\w\)|&)"));
    return text.remove(mnemonic);
}

QStringList ButtonTexts(QWidget* dialog) {
    QStringList texts;
    const auto* box = dialog->findChild<QDialogButtonBox*>();
    if (box == nullptr) return texts;
    for (const QAbstractButton* button : box->buttons()) texts << Shown(button->text());
    texts.sort();
    return texts;
}

// What a user sees of the modal window: its buttons and, for a file dialog, the labels of the
// folder list and the file name box. The window is then closed.
struct Seen {
    QStringList buttons;
    QString lookIn;
    QString fileName;
};

Seen SeeAndClose(QWidget* modal) {
    Seen seen{ButtonTexts(modal), {}, {}};
    if (auto* label = modal->findChild<QLabel*>(QStringLiteral("lookInLabel"))) {
        seen.lookIn = Shown(label->text());
    }
    if (auto* label = modal->findChild<QLabel*>(QStringLiteral("fileNameLabel"))) {
        seen.fileName = Shown(label->text());
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->button(box->standardButtons().testFlag(QMessageBox::No) ? QMessageBox::No
                                                                     : QMessageBox::Ok)
            ->click();
    } else {
        static_cast<QDialog*>(modal)->reject();
    }
    return seen;
}

template <typename Show>
Seen SeenWhileShowing(Show show) {
    Seen seen;
    WhenModal answer([&](QWidget* modal) { seen = SeeAndClose(modal); });
    show();
    EXPECT_TRUE(answer.Answered());
    return seen;
}

Seen PictureDialog() {
    TForm_main window([] { return 0; });
    return SeenWhileShowing([&] { window.openpic1->Execute(); });
}

Seen FolderChooser() {
    return SeenWhileShowing([] { EXPECT_THROW(PickFolder(), SilentAbort); });
}

TEST(ChineseDesktop, MessageBoxesReadChinese) {
    ASSERT_TRUE(gTranslationsInstalled) << "no qtbase translation for zh_CN";
    EXPECT_EQ(SeenWhileShowing([] { ShowInfo("请选择要转换的图片格式"); }).buttons,
              QStringList{"确定"});
    EXPECT_EQ(SeenWhileShowing([] { AskYesNo("您希望去官方查看最新软件吗？"); }).buttons,
              (QStringList{"否", "是"}));
}

TEST(ChineseDesktop, FileDialogsReadChinese) {
    ASSERT_TRUE(gTranslationsInstalled) << "no qtbase translation for zh_CN";
    const Seen picture = PictureDialog();
    EXPECT_EQ(picture.buttons, (QStringList{"取消", "打开"}));
    EXPECT_EQ(picture.lookIn, QStringLiteral("查找范围："));
    EXPECT_EQ(picture.fileName, QStringLiteral("文件名称："));
    EXPECT_EQ(FolderChooser().buttons, (QStringList{"取消", "选择"}));
}

// No translation exists for the plain locale: nothing fails and Qt's own English texts show.
TEST(PlainDesktop, PlatformTextsStayQtsOwn) {
    EXPECT_FALSE(gTranslationsInstalled);
    EXPECT_EQ(SeenWhileShowing([] { ShowInfo("请选择要转换的图片格式"); }).buttons,
              QStringList{"OK"});
    const Seen picture = PictureDialog();
    EXPECT_EQ(picture.buttons, (QStringList{"Cancel", "Open"}));
    EXPECT_EQ(picture.lookIn, QStringLiteral("Look in:"));
}

}  // namespace

int main(int argc, char** argv) {
    zandrel::test::UseOffscreenPlatform();
    TApplication application(argc, argv);
    gTranslationsInstalled = InstallPlatformTranslations();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
