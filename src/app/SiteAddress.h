#pragma once

#include <QString>

// The maker's home page, opened by the start-up question and both link labels.
inline const QString SiteAddress = QStringLiteral("https://zandrel.example/");
