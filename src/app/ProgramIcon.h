#pragma once

#include <QIcon>

// The program's icon in all of its sizes, from the resources.
QIcon ProgramIcon();
