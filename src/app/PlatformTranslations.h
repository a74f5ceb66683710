#pragma once

// Loads Qt's own translations (qtbase: message box buttons, file dialogs) for the system's
// locale from Qt's translations folder, so that the platform's texts read as in every other
// program on the desktop; the program's own texts are Chinese whatever the locale. Returns
// whether a translation was found; without one the platform's texts stay English.
bool InstallPlatformTranslations();
