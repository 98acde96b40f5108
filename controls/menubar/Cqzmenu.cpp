// The menu engine.
#include "Cqzmenu.h"

#include <QAction>
#include <QActionEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>

#include "MenuGeometry.h"
#include "MenuStyle.h"

namespace corvella {

namespace {
// Makes the menus of one host window owner-drawn by putting a shared style on the bar and the
// popups and keeping a numbered record of what each converted item shows. Install undoes any
// earlier installation, then finds the bar and watches the menus reachable from it and from the
// window. Popup items are converted on aboutToShow and restored once no other watched menu is
// visible, so their text and icon are read again at the next opening, while bar records stay until
// uninstall. The painter and the access-key search both read these records.
thread_local QPointer<Cqzmenu> g_Engine;

// An item's text as the menu shows it: the shortcut after a Tab.
QString itemText(const QAction* a) {
    // A text that already holds a Tab keeps its own shortcut part; otherwise "&Save" with Ctrl+S
    // becomes "&Save\tCtrl+S", the form splitItemText takes apart again.
    QString text = a->text();
    if (!text.contains(QLatin1Char('\t')) && !a->shortcut().isEmpty())
        text += QLatin1Char('\t') + a->shortcut().toString(QKeySequence::NativeText);
    return text;
}
}  // namespace

CItemData& CItemDatas::Add(int key, const CItemData& data) { return items_[key] = data; }

// The pointer leads into the map, so it holds only until that record is removed or the engine is
// uninstalled.
const CItemData* CItemDatas::Item(int key) const {
    const auto it = items_.find(key);
    return it == items_.end() ? nullptr : &it->second;
}

Cqzmenu::Cqzmenu(QObject* parent) : QObject(parent) {}

Cqzmenu::~Cqzmenu() { uninstall(); }

Cqzmenu* Cqzmenu::threadEngine() { return g_Engine.data(); }

// The new engine is in place before the old one is deleted, so code run by that deletion already
// sees the new one. Passing the current engine changes nothing, and nullptr just ends the present
// one.
void Cqzmenu::setThreadEngine(Cqzmenu* engine) {
    Cqzmenu* previous = g_Engine.data();
    g_Engine = engine;
    if (previous && previous != engine) delete previous;
}

// The bar is looked for in three steps: the widget itself, a main window's menu widget, then the
// first QMenuBar among the descendants. Finding none is no failure, because the window's own
// popups are still watched.
bool Cqzmenu::Install(QWidget* wndHandle, const QVariant& ilHandle, bool bColorEmbossed, bool bMainMenu) {
    uninstall();  // a second install never stacks on the first
    if (!wndHandle) return true;

    host_ = wndHandle;
    m_bColorEmbossed = bColorEmbossed;
    host_->installEventFilter(this);

    QMenuBar* bar = qobject_cast<QMenuBar*>(wndHandle);
    if (!bar) {
        if (auto* mw = qobject_cast<QMainWindow*>(wndHandle)) bar = qobject_cast<QMenuBar*>(mw->menuWidget());
    }
    if (!bar) bar = wndHandle->findChild<QMenuBar*>();
    bar_ = bar;
    if (bar) {
        bar->installEventFilter(this);
        watchMenus(bar);
        if (bMainMenu) {
            barConverted_ = true;
            ConvertMenu(bar, true, true);
            applyStyle(bar);
            bar->update();
        }
    }
    // The pop-up menus the window opens itself (its own QMenus, outside the bar) are
    // converted each time they open, as the bar's menus are.
    for (QMenu* popup : wndHandle->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) watchMenu(popup);
    // Only now: the bar's items were converted without images.
    if (ilHandle.isValid() && !ilHandle.isNull())
        m_ImageList = std::make_unique<MenuImageList>(MenuImageList::fromVariant(ilHandle));
    return true;
}

// Order matters here: signals and filters go first so that nothing converts a menu halfway
// through, and the styles are deleted only after the widgets have let go of them. lastItem_ keeps
// counting, so numbers are not reused after a reinstall.
void Cqzmenu::uninstall() {
    for (const QMetaObject::Connection& c : connections_) disconnect(c);
    connections_.clear();
    for (const QPointer<QMenu>& m : watched_)
        if (m) m->removeEventFilter(this);
    watched_.clear();
    if (bar_) bar_->removeEventFilter(this);
    if (host_) host_->removeEventFilter(this);
    // Styles go back in reverse order; a style the host replaced meanwhile stays.
    for (auto it = styled_.rbegin(); it != styled_.rend(); ++it) {
        QWidget* w = it->widget;
        if (!w) continue;
        bool ours = false;
        for (const auto& [name, style] : styles_) ours = ours || w->style() == style;
        // A null previous style sends the widget back to the application style.
        if (ours) w->setStyle(it->previous);
    }
    styled_.clear();
    for (auto& [name, style] : styles_) delete style;
    styles_.clear();

    host_ = nullptr;
    bar_ = nullptr;
    barConverted_ = false;
    m_Items = CItemDatas();
    itemData_.clear();
    m_ImageList.reset();
    m_PopupMenus.clear();
}

// Widgets whose current style has the same name share one MenuStyle. The isStyled test keeps a
// second opening from recording our own style as the one to give back.
void Cqzmenu::applyStyle(QWidget* w) {
    if (isStyled(w)) return;
    QStyle* current = w->style();
    const QString name = current->name();
    MenuStyle*& style = styles_[name];
    if (!style) {
        QStyle* base = QStyleFactory::create(name);
        if (!base) base = QStyleFactory::create(QStringLiteral("Fusion"));
        style = new MenuStyle(this, base);
    }
    // This must come before setStyle, which sets WA_SetStyle itself and would make an inherited
    // style look like one the widget chose.
    styled_.push_back({w, w->testAttribute(Qt::WA_SetStyle) ? current : nullptr});
    w->setStyle(style);
}

bool Cqzmenu::isStyled(const QWidget* w) const {
    for (const Styled& s : styled_)
        if (s.widget == w) return true;
    return false;
}

void Cqzmenu::watchMenus(QWidget* menuOrBar) {
    for (QAction* a : menuOrBar->actions())
        if (QMenu* m = a->menu()) watchMenu(m);
}

// The menu joins watched_ before its submenus are visited, so a menu reached twice, or through a
// cycle, ends the recursion and gets one filter and one connection.
void Cqzmenu::watchMenu(QMenu* menu) {
    for (const QPointer<QMenu>& m : watched_)
        if (m == menu) return;
    watched_ << menu;
    menu->installEventFilter(this);
    connections_.push_back(connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Submenus added since the last opening are picked up here.
        watchMenus(menu);
        applyStyle(menu);
        ConvertPopup(menu);
    }));
    watchMenus(menu);
}

// Entries are keyed by address, which a new action may inherit from a deleted one. The QPointer is
// null by then, so the stale entry answers 0, meaning not converted.
int Cqzmenu::itemNumber(const QAction* a) const {
    const auto it = itemData_.find(a);
    if (it == itemData_.end() || it->action != a) return 0;
    return it->number;
}

// Converting twice is harmless, since an item that has a number keeps its record. Permanent also
// marks the record as a bar item, which selects the bar's measuring and drawing.
void Cqzmenu::ConvertMenu(QWidget* menu, bool bShowButtons, bool Permanent) {
    if (!menu) return;
    for (QAction* a : menu->actions()) {
        const int number = itemNumber(a);
        if (bShowButtons) {
            if (number == 0) {
                CItemData d;
                d.fType = MFT_OWNERDRAW | (a->isSeparator() ? MFT_SEPARATOR : 0);
                d.sMenuText = itemText(a);
                d.iButton = GetButtonIndex(d.sMenuText);
                d.bMainMenu = Permanent;
                const int n = ++lastItem_;
                m_Items.Add(n, d);
                itemData_.insert(a, {n, a});
            }
            if (!Permanent) AddPopup(qobject_cast<QMenu*>(menu));
        } else if (number != 0) {
            m_Items.Remove(number);
            itemData_.remove(a);
        }
    }
}

void Cqzmenu::ConvertPopup(QMenu* menu) { ConvertMenu(menu, true, false); }

void Cqzmenu::AddPopup(QMenu* menu) {
    if (!menu) return;
    for (const QPointer<QMenu>& m : m_PopupMenus)
        if (m == menu) return;
    m_PopupMenus << menu;
}

// The list is kept, so popupMenus still reports the order of first conversion; deleted menus
// arrive as nullptr and are passed over.
void Cqzmenu::RestorePopups() {
    for (const QPointer<QMenu>& m : m_PopupMenus) ConvertMenu(m, false, false);
}

QList<QMenu*> Cqzmenu::popupMenus() const {
    QList<QMenu*> list;
    for (const QPointer<QMenu>& m : m_PopupMenus)
        if (m) list << m.data();
    return list;
}

int Cqzmenu::GetButtonIndex(const QString& sMenuText) const {
    if (!m_ImageList) return -1;
    return corvella::GetButtonIndex(sMenuText, m_ImageList->tags());
}

// Only family, size and weight are taken over, not italic or underline. A font sized in points has
// a pixel size of -1, hence the test.
QFont Cqzmenu::MenuFont(bool rebuild) const {
    if (rebuild || !hasMenuFont_) {
        const QFont hostFont = host_ ? host_->font() : QFont();
        QFont f(hostFont.family());
        if (hostFont.pixelSize() > 0)
            f.setPixelSize(hostFont.pixelSize());
        else
            f.setPointSizeF(hostFont.pointSizeF());
        f.setWeight(hostFont.weight());
        m_hMenuFont = f;
        hasMenuFont_ = true;
    }
    return m_hMenuFont;
}

const CItemData* Cqzmenu::record(const QAction* item) const {
    const int n = item ? itemNumber(item) : 0;
    return n ? m_Items.Item(n) : nullptr;
}

bool Cqzmenu::servesBar(const QWidget* w) const { return w && barConverted_ && w == bar_; }

bool Cqzmenu::servesPopup(const QWidget* w) const { return qobject_cast<const QMenu*>(w) && isStyled(w); }

MenuPainter Cqzmenu::painter(const QWidget* w) const {
    const QFont font = settings.SetFont ? MenuFont(false) : w->font();
    return MenuPainter(settings, w->palette(), font, m_ImageList.get());
}

// Each action adds one entry, a null string where it has no record, so that positions in texts
// match positions in actions. True means that the highlight was set and the key is used up.
bool Cqzmenu::MenuCharLookup(QMenu* menu, const QString& typed) {
    if (typed.size() != 1) return false;
    const QList<QAction*> actions = menu->actions();
    QStringList texts;
    bool any = false;
    for (const QAction* a : actions) {
        const CItemData* rec = record(a);
        texts << (rec ? rec->sMenuText : QString());
        any = any || rec;
    }
    if (!any) return false;
    const MenuCharAnswer answer =
        corvella::MenuCharLookup(typed.at(0), texts, int(actions.indexOf(menu->activeAction())));
    // A single match runs as the menu itself runs it; several keep or take the highlight.
    if (answer.kind != MenuCharAnswer::Kind::Select) return false;
    menu->setActiveAction(actions.at(answer.position));
    return true;
}

bool Cqzmenu::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        if (watched == host_) {
            MenuFont(true);
            if (bar_) bar_->update();
        }
        break;
    case QEvent::ActionAdded:
        if (watched == bar_) {
            // A menu added to the bar later is watched from here on.
            if (QMenu* m = static_cast<QActionEvent*>(event)->action()->menu()) watchMenu(m);
        }
        break;
    case QEvent::KeyPress:
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // With Ctrl or Meta held the key is left to the menu. Keys that give no text, such as
            // the arrows, fail the length test in MenuCharLookup.
            if ((key->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier)) == 0 && MenuCharLookup(menu, key->text()))
                return true;
        }
        break;
    case QEvent::Hide:
        if (qobject_cast<QMenu*>(watched)) {
            bool open = false;
            // The menu being hidden is left out, so closing a submenu while its parent is still
            // open keeps the records in use.
            for (const QPointer<QMenu>& m : watched_) open = open || (m && m != watched && m->isVisible());
            if (!open) RestorePopups();  // the whole menu has closed
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvella
