#include "StandardDialogs.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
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

// Makes a file dialog as wide as its detail list needs to show all its columns side by side as it
// opens, with room for the vertical scroll bar a longer folder brings, within the screen. Qt's
// opening size leaves the last column, the dates, behind the list's edge. Measured when the dialog
// is shown, once its layout has given the list its width, and only then: later the user's size
// stands.
class WholeColumnsOnShow : public QObject {
public:
    WholeColumnsOnShow(QFileDialog* dialog, QTreeView* view) : QObject(dialog), view_(view) {
        dialog->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::Show || !view_) return false;
        auto* dialog = static_cast<QWidget*>(watched);
        dialog->removeEventFilter(this);
        const QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
        const int widest = screen ? screen->availableGeometry().width() : QWIDGETSIZE_MAX;
        // A splitter may share the growth with the side bar: at most a few steps.
        for (int step = 0; step < 3; ++step) {
            int needed = view_->header()->length();
            if (view_->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !view_->verticalScrollBar()->isVisible())
                needed += view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_);
            const int missing = std::min(needed - view_->viewport()->width(), widest - dialog->width());
            if (missing <= 0) break;
            dialog->resize(dialog->width() + missing, dialog->height());
        }
        return false;
    }

private:
    QPointer<QTreeView> view_;
};

// The detail list's columns of sizes and dates, as wide as Qt makes them for its English texts
// ("128.88 GB", "10/29/81 02:02PM"), are widened for any text UsersLocaleFiles gives, written
// with the widest digit everywhere: a size below 1024 of each unit, a date with two-digit month,
// day and hour. The dialog then opens wide enough for all its columns.
void fitColumns(QFileDialog* dialog, QTreeView* view) {
    const QFontMetrics metrics = view->fontMetrics();
    QChar widestDigit = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widestDigit)) widestDigit = QChar(d);
    const auto widest = [widestDigit](QString text) {
        for (QChar& c : text)
            if (c.isDigit()) c = widestDigit;
        return text;
    };
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = metrics;
    option.features = QStyleOptionViewItem::HasDisplay;
    const auto widthOf = [&](const QString& text) {
        option.text = text;
        return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width();
    };
    int sizeWidth = 0;
    const QString number = widest(usersLocale().toString(1023.99, 'f', 2));
    for (const char* unit : kSizeUnits)
        sizeWidth = std::max(sizeWidth, widthOf(number + QLatin1Char(' ') + QString::fromUtf8(unit)));
    const int dateWidth =
        widthOf(widest(usersLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(20, 58)), QLocale::ShortFormat)));

    QHeaderView* header = view->header();
    for (const auto& [column, width] : {std::pair{1, sizeWidth}, std::pair{3, dateWidth}})
        if (header->sectionSize(column) < width) header->resizeSection(column, width);
    if (!dialog->isVisible()) new WholeColumnsOnShow(dialog, view);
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
    if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) fitColumns(dialog, view);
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
