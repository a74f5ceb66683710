#pragma once

#include <QString>

// Lets the user choose a folder and yields its path as the chooser gives it.
// Throws SilentAbort when the user cancels or closes the chooser.
QString PickFolder();
