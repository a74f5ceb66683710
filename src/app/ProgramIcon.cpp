/*
 * Gathers one image per listed size into one icon; each size needs its own resource.
 */
#include "ProgramIcon.h"

namespace {

constexpr int kIconSizes[] = {16, 20, 22, 24, 28, 30, 32, 36, 40, 48, 56, 64};

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : kIconSizes) {
        icon.addFile(QStringLiteral(":/icons/zandrel-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}
