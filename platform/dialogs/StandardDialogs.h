// Qt's own dialogs and standard buttons in the users' language, and the normal
// size of windows that open maximised.
#pragma once

#include <QLocale>

class QFileDialog;
class QWidget;

namespace dialogs {

// The users' locale, Chinese (China), whatever the machine's language: weekday and
// month names, calendars.
QLocale usersLocale();

// Makes usersLocale() the default locale and loads Qt's Chinese translations; called
// at start-up before any window exists. False when the translation files are missing.
bool useChineseLanguage();

// Loads Qt's Chinese translations (file, colour and font dialogs, standard
// buttons) into the running application, with the few texts they lack (a folder's type). Returns false when the translation
// files are not installed; the dialogs then stay in English.
bool installChineseTranslations();

// Shows a file dialog's sizes and dates in usersLocale(), which Qt's own dialog takes from
// the machine's locale, in columns wide enough for every size and date; runModal calls it for
// every file dialog.
void showInUsersLocale(QFileDialog* dialog);

// Gives a window that opens maximised a sensible normal size (the design size,
// at most the available screen, centred) and then maximises it, so that a window
// manager that does not maximise, or an un-maximise, never leaves it tiny.
void maximizeWithNormalSize(QWidget* window, int designWidth = 1024, int designHeight = 768);

}  // namespace dialogs
