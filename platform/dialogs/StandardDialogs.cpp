#include "StandardDialogs.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

namespace dialogs {

QLocale usersLocale() { return QLocale(QLocale::Chinese, QLocale::China); }

bool useChineseLanguage() {
    QLocale::setDefault(usersLocale());
    return installChineseTranslations();
}

bool installChineseTranslations() {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    auto* t = new QTranslator(app);
    if (t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(t))
        return true;
    delete t;
    return false;
}

void maximizeWithNormalSize(QWidget* window, int designWidth, int designHeight) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    QSize size(designWidth, designHeight);
    if (screen) {
        const QRect avail = screen->availableGeometry();
        size = size.boundedTo(avail.size());
        window->setGeometry(QRect(QPoint(0, 0), size).translated(avail.center() - QRect(QPoint(0, 0), size).center()));
    } else {
        window->resize(size);
    }
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

}  // namespace dialogs
