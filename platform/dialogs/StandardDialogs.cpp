#include "StandardDialogs.h"

#include <algorithm>
#include <iterator>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTranslator>
#include <QTreeView>
#include <QWidget>

namespace dialogs {

namespace {

// The texts Qt's Chinese translation lacks: the type column of a file dialog.
class MissingTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
        static const std::pair<const char*, const char*> kTexts[] = {
            {"Folder", "文件夹"}, {"File Folder", "文件夹"}, {"Drive", "驱动器"},
            {"Shortcut", "快捷方式"}, {"Alias", "快捷方式"}, {"Unknown", "未知"},
        };
        for (const auto& [english, chinese] : kTexts)
            if (qstrcmp(sourceText, english) == 0) return QString::fromUtf8(chinese);
        return {};
    }
};

const char* const kSizeUnits[] = {"字节", "千字节", "兆字节", "吉字节", "太字节", "拍字节", "艾字节"};

// A file's size in Chinese units, each 1024 times the one before: "100 字节", "420.50 千字节".
// Qt has these units only in English (KiB, MiB).
QString sizeText(qint64 bytes) {
    size_t power = 0;
    double value = double(bytes);
    while (value >= 1024 && power + 1 < std::size(kSizeUnits)) {
        value /= 1024;
        ++power;
    }
    const QString number = power == 0 ? usersLocale().toString(bytes) : usersLocale().toString(value, 'f', 2);
    return number + QLatin1Char(' ') + QString::fromUtf8(kSizeUnits[power]);
}

// A file list whose size and date columns read as the users write them.
class UsersLocaleFiles : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            if (files->isDir(source)) break;
            return sizeText(files->size(source));
        case 3: {
            const QDateTime modified = files->lastModified(source);
            return modified.isValid() ? usersLocale().toString(modified, QLocale::ShortFormat) : QString();
        }
        default: break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Widens the detail list's size column (narrow enough for "128.88 GB" only) so that any
// size sizeText gives shows whole: below 1024 of its unit, with the widest digit everywhere.
void fitSizeColumn(QTreeView* view) {
    const QFontMetrics metrics = view->fontMetrics();
    QChar widestDigit = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widestDigit)) widestDigit = QChar(d);
    QString number = usersLocale().toString(1023.99, 'f', 2);
    for (QChar& c : number)
        if (c.isDigit()) c = widestDigit;
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = metrics;
    option.features = QStyleOptionViewItem::HasDisplay;
    int width = 0;
    for (const char* unit : kSizeUnits) {
        option.text = number + QLatin1Char(' ') + QString::fromUtf8(unit);
        width = std::max(width, view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width());
    }
    QHeaderView* header = view->header();
    if (header->sectionSize(1) < width) header->resizeSection(1, width);
}

}  // namespace

QLocale usersLocale() { return QLocale(QLocale::Chinese, QLocale::China); }

bool useChineseLanguage() {
    QLocale::setDefault(usersLocale());
    return installChineseTranslations();
}

bool installChineseTranslations() {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    QCoreApplication::installTranslator(new MissingTexts(app));
    auto* t = new QTranslator(app);
    if (t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(t))
        return true;
    delete t;
    return false;
}

void showInUsersLocale(QFileDialog* dialog) {
    if (!dialog || dynamic_cast<UsersLocaleFiles*>(dialog->proxyModel())) return;
    dialog->setProxyModel(new UsersLocaleFiles(dialog));
    if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) fitSizeColumn(view);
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
