#include "FontSubstitutes.h"

#include <QFont>
#include <QStringList>

void InstallFontSubstitutes() {
#ifndef Q_OS_WIN
    // Windows has these fonts under these names; elsewhere the matching Debian fonts stand in.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               QStringList{"AR PL UMing CN", "Noto Serif CJK SC"});
    QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"),
                               QStringList{"AR PL UKai CN", "Noto Serif CJK SC"});
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
                               QStringList{"WenQuanYi Micro Hei", "Noto Sans CJK SC"});
#endif
}
