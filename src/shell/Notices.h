#pragma once

#include <QString>

// The caption of both notices.
inline const QString kNoticeCaption = QStringLiteral("提示");

// A modal information box with one OK button; returns when the user has closed it.
void ShowInfo(const QString& text);

// A modal question with Yes and No, kept above other windows. True only for Yes; No, Escape
// and closing the box all give false.
bool AskYesNo(const QString& text);
