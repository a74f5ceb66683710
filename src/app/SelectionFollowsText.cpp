#include "SelectionFollowsText.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

int CompletedItem(const QComboBox& box, const QString& text) {
    if (text.isEmpty()) return -1;
    const int item = box.findText(text, Qt::MatchStartsWith);
    return item >= 0 ? item : box.currentIndex();
}

// Selecting an item writes its text into the edit field; put back what the user had there
// (it differs in letter case, or is only the beginning of the item's text).
void SelectKeepingText(QComboBox& box, int item) {
    QLineEdit& edit = *box.lineEdit();
    const QString text = edit.text();
    const int cursor = edit.cursorPosition();
    const int selectionStart = edit.selectionStart();
    const int selectionLength = int(edit.selectedText().size());
    box.setCurrentIndex(item);
    if (edit.text() == text) return;
    edit.setText(text);
    if (selectionLength == 0) {
        edit.setCursorPosition(cursor);
    } else if (cursor == selectionStart) {  // selected leftwards: the cursor is at its start
        edit.setSelection(selectionStart + selectionLength, -selectionLength);
    } else {
        edit.setSelection(selectionStart, selectionLength);
    }
}

}  // namespace

void MakeSelectionFollowText(QComboBox& box) {
    QObject::connect(&box, &QComboBox::editTextChanged, &box, [&box](const QString& text) {
        const int item = CompletedItem(box, text);
        if (item != box.currentIndex()) SelectKeepingText(box, item);
    });
}
