// The menu style.
#include "MenuStyle.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStyleOption>

#include "Cqzmenu.h"

namespace corvella {

namespace {

// The widest shortcut of a menu, as QMenu adds it to its item column after sizing the items.
int shortcutColumn(const QMenu* menu) {
    // Hidden actions and separators do not count. Text after a Tab takes precedence over the
    // action's own shortcut: "Open\tCtrl+O" measures "Ctrl+O", and a text ending in the Tab
    // measures 0. The result is 0 when no action has a shortcut.
    const QFontMetrics qfm = menu->fontMetrics();
    int width = 0;
    for (const QAction* a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator()) continue;
        const QString s = a->text();
        const qsizetype tab = s.indexOf(QLatin1Char('\t'));
        if (tab >= 0)
            width = qMax(width, qfm.horizontalAdvance(s.mid(tab + 1)));
        else if (!a->shortcut().isEmpty())
            width = qMax(width, qfm.horizontalAdvance(a->shortcut().toString(QKeySequence::NativeText)));
    }
    return width;
}

}  // namespace

// The engine is not owned here. The overrides call it without a null check, so it must be valid
// for as long as the style is in use.
MenuStyle::MenuStyle(const Cqzmenu* engine, QStyle* base) : QProxyStyle(base), engine_(engine) {}

// An element is drawn here only if the widget has the expected class, the engine serves it and,
// for items, a record exists for the action. When one of these fails, the case breaks out of the
// switch and the base style draws the element, so unconverted menus keep their normal look.
void MenuStyle::drawControl(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
    const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
    switch (element) {
    case CE_MenuItem:
        if (const auto* menu = qobject_cast<const QMenu*>(w); menu && mi && engine_->servesPopup(menu)) {
            // The style option carries no QAction, so the action is looked up by the centre of the
            // item's rectangle, and its record supplies the text and picture index to draw.
            const QAction* a = menu->actionAt(mi->rect.center());
            if (const CItemData* rec = engine_->record(a)) {
                ItemState st;
                st.sel = mi->state & State_Selected;
                st.gray = !(mi->state & State_Enabled);
                // The checked flag counts only for a checkable item.
                st.chk = mi->checkType != QStyleOptionMenuItem::NotCheckable && mi->checked;
                st.subMenu = mi->menuItemType == QStyleOptionMenuItem::SubMenu;
                engine_->painter(w).DrawItem(*p, mi->rect, *rec, st);
                return;
            }
        }
        break;
    case CE_MenuBarItem:
        if (const auto* bar = qobject_cast<const QMenuBar*>(w); bar && mi && engine_->servesBar(bar)) {
            const QAction* a = bar->actionAt(mi->rect.center());
            if (const CItemData* rec = engine_->record(a)) {
                ItemState st;
                // Qt marks a bar item under the mouse as selected, and an opened or pressed one as
                // selected and sunken. Splitting on State_Sunken means sel and hot can never both
                // be set.
                const bool selected = mi->state & State_Selected;
                st.sel = selected && (mi->state & State_Sunken);
                st.hot = selected && !(mi->state & State_Sunken);
                st.gray = !(mi->state & State_Enabled);
                engine_->painter(w).DrawItem(*p, mi->rect, *rec, st);
                return;
            }
        }
        break;
    case CE_MenuBarEmptyArea:
        if (const auto* bar = qobject_cast<const QMenuBar*>(w); bar && engine_->servesBar(bar)) {
            // The strip is laid out from the bar's full rectangle rather than from the option's,
            // because the line belongs on the bottom row of the whole bar.
            engine_->painter(w).PaintMenuBar(*p, bar->rect());
            return;
        }
        break;
    case CE_MenuEmptyArea:
        if (const auto* menu = qobject_cast<const QMenu*>(w); menu && engine_->servesPopup(menu)) {
            engine_->painter(w).PaintPopupFrame(*p, menu->width(), menu->height());
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, opt, p, w);
}

// Panel and frame of a served popup both lead to the same frame painting, sized from the menu
// itself. For a served bar the panel is deliberately left undrawn, since its strip is painted
// through CE_MenuBarEmptyArea in drawControl.
void MenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
    switch (element) {
    case PE_PanelMenu:
    case PE_FrameMenu:
        if (const auto* menu = qobject_cast<const QMenu*>(w); menu && engine_->servesPopup(menu)) {
            engine_->painter(w).PaintPopupFrame(*p, menu->width(), menu->height());
            return;
        }
        break;
    case PE_PanelMenuBar:
        if (const auto* bar = qobject_cast<const QMenuBar*>(w); bar && engine_->servesBar(bar)) return;
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, opt, p, w);
}

// These metrics must agree with what the painter draws. The panel width reserves just the room of
// the popup frame, and the zero margins and spacing let items sit directly against the frame and
// against each other.
int MenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* w) const {
    switch (metric) {
    case PM_MenuPanelWidth:
        if (const auto* menu = qobject_cast<const QMenu*>(w); menu && engine_->servesPopup(menu))
            return MenuGeometry::kPopupFrameWidth;
        break;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        if (const auto* menu = qobject_cast<const QMenu*>(w); menu && engine_->servesPopup(menu)) return 0;
        break;
    case PM_MenuBarPanelWidth:
    case PM_MenuBarVMargin:
    case PM_MenuBarHMargin:
    case PM_MenuBarItemSpacing:
        if (const auto* bar = qobject_cast<const QMenuBar*>(w); bar && engine_->servesBar(bar)) return 0;
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, opt, w);
}

// Sizes come from the same painter and geometry that draw the items, so measured and painted
// extents stay in step. Unserved widgets get the base style's size.
QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                                  const QWidget* w) const {
    const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
    switch (type) {
    case CT_MenuItem:
        if (const auto* menu = qobject_cast<const QMenu*>(w); menu && mi && engine_->servesPopup(menu)) {
            // The painter is kept in a local because g refers to the geometry inside it; taking
            // the geometry from a temporary would leave a dangling reference.
            const MenuPainter painter = engine_->painter(w);
            const MenuGeometry& g = painter.geometry();
            if (mi->menuItemType == QStyleOptionMenuItem::Separator)
                return {qMax(1, g.measureSeparator().width()), g.measureSeparator().height()};
            // textWidth already includes the shortcut, and QMenu later adds its shortcut column to
            // each item, so the column is taken off here to avoid counting it twice. For example,
            // an extent of 150 with a widest shortcut of 40 is returned as 110, and QMenu brings
            // it back to 150. A short label beside a wide shortcut could drop to zero or below,
            // hence the minimum of 1.
            const int width = g.popupItemExtent(painter.textWidth(mi->text)) - shortcutColumn(menu);
            return {qMax(1, width), g.itemHeight()};
        }
        break;
    case CT_MenuBarItem:
        if (const auto* bar = qobject_cast<const QMenuBar*>(w); bar && mi && engine_->servesBar(bar)) {
            const MenuPainter painter = engine_->painter(w);
            // QMenuBar adds no shortcut column, so nothing is subtracted here.
            return {painter.geometry().barItemExtent(painter.textWidth(mi->text)), painter.geometry().itemHeight()};
        }
        break;
    case CT_MenuBar:
        if (const auto* bar = qobject_cast<const QMenuBar*>(w); bar && engine_->servesBar(bar)) {
            // The extra row keeps the line clear of the items: a base height of 24 becomes 25,
            // with the strip on rows 0 to 23 and the line on row 24.
            const QSize base = QProxyStyle::sizeFromContents(type, opt, size, w);
            return {base.width(), base.height() + 1};  // the line under the items
        }
        break;
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, opt, size, w);
}

}  // namespace corvella
