/*
 * Finds the grids inside a form and attaches a hook to each, which paints the header and border
 * over the grid's own painting and handles the wheel. SkinRegistry::load creates the hooks and
 * files them under their form; unload or the form's destruction removes them. At each afterPaint
 * signal a hook collects the header geometry through the meta-object system and hands it to the
 * painting functions. Colours and the list of forms are kept per thread.
 */
#include "GridHook.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QMetaMethod>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

namespace grelmont {

namespace {

constexpr char kGridClass[] = "grid::FlexGrid";
constexpr int kTwipsPerPixel = 15;

// Rounds to the nearest pixel: 250 twips / 15 = 16.67 gives 17.
int twipsToPixels(int twips) { return int(std::nearbyint(double(twips) / kTwipsPerPixel)); }

// Calls an invokable of the grid by name; a default value when the grid has none.
template <typename T>
QReturnArgument<T> returnArg(T& result) {
    // Takes the type name from the meta-type at run time, because T is only a template parameter
    // here.
    return QReturnArgument<T>(QMetaType::fromType<T>().name(), result);
}

template <typename T>
T call(QObject* obj, const char* method, int a) {
    T result{};
    QMetaObject::invokeMethod(obj, method, Qt::DirectConnection, returnArg(result), Q_ARG(int, a));
    return result;
}

template <typename T>
T call(QObject* obj, const char* method, int a, int b) {
    T result{};
    QMetaObject::invokeMethod(obj, method, Qt::DirectConnection, returnArg(result), Q_ARG(int, a), Q_ARG(int, b));
    return result;
}

struct FormHooks {
    const QObject* key;  // never dereferenced: the form may be gone
    QPointer<QObject> form;
    QMetaObject::Connection onDestroyed;
    // Weak pointers, because a grid deletes its hook when it is destroyed before the form.
    QList<QPointer<GridHook>> hooks;
};

struct SkinState {
    SkinValues values;
    std::vector<FormHooks> forms;
};

SkinState& state() {
    static thread_local SkinState s;
    return s;
}

void releaseHooks(FormHooks& entry) {
    QObject::disconnect(entry.onDestroyed);
    for (const QPointer<GridHook>& h : std::as_const(entry.hooks)) {
        if (!h) continue;
        // The grid is fetched before the hook is deleted, then repainted so that the skin
        // disappears from it.
        auto* grid = qobject_cast<QWidget*>(h->parent());
        delete h.data();
        if (grid) grid->update();
    }
    entry.hooks.clear();
}

void removeForm(const QObject* key) {
    auto& forms = state().forms;
    auto it = std::find_if(forms.begin(), forms.end(), [key](const FormHooks& f) { return f.key == key; });
    if (it == forms.end()) return;
    // The entry leaves the list before its hooks are deleted, so the list no longer names the form
    // while they go.
    FormHooks entry = std::move(*it);
    forms.erase(it);
    releaseHooks(entry);
}

}  // namespace

SkinValues& skinValues() { return state().values; }

GridHook::GridHook(QObject* grid, int headHeight) : QObject(grid), headHeight_(headHeight) {}

// Searches direct children only, so a hook on a grid nested deeper is not mistaken for this grid's
// own.
GridHook* GridHook::of(QObject* grid) { return grid->findChild<GridHook*>(QString(), Qt::FindDirectChildrenOnly); }

GridHook* GridHook::hook(QObject* grid) {
    const QMetaObject* mo = grid->metaObject();
    const int signal = mo->indexOfSignal("afterPaint(QPainter*)");
    if (signal < 0) return nullptr;
    // Row 0 is the header. Its height is read once, so a later change of that row does not alter
    // the band.
    auto* h = new GridHook(grid, twipsToPixels(call<int>(grid, "RowHeight", 0)));
    const int slot = h->metaObject()->indexOfSlot("paintSkin(QPainter*)");
    // Connects by index because the grid's class is known only at run time. The direct connection
    // runs the slot while the grid's painter is still active.
    if (!QMetaObject::connect(grid, signal, h, slot, Qt::DirectConnection)) {
        delete h;
        return nullptr;
    }
    grid->installEventFilter(h);
    if (auto* w = qobject_cast<QWidget*>(grid)) w->update();
    return h;
}

HeaderBand GridHook::headerBand() const {
    QObject* g = grid();
    HeaderBand h;
    auto* widget = qobject_cast<QWidget*>(g);
    h.client = widget ? widget->rect().adjusted(1, 1, -1, -1) : QRect();
    // Overwrites the fallback, the widget's rectangle less one pixel per side, when the grid
    // offers clientRect.
    QMetaObject::invokeMethod(g, "clientRect", Qt::DirectConnection, Q_RETURN_ARG(QRect, h.client));
    h.band = QRect(h.client.left(), h.client.top(), h.client.width(), headHeight_);
    h.background = g->property("BackColorBkg").value<QColor>();
    const int cols = g->property("Cols").toInt();
    for (int i = 0; i < cols; ++i) {
        const QRect cell = call<QRect>(g, "cellRect", 0, i);
        if (cell.isNull()) continue;  // scrolled out
        // The right edge is inclusive: left 10 and width 50 give 59.
        h.columns.append({cell.left(), cell.left() + cell.width() - 1, call<QString>(g, "TextMatrix", 0, i)});
        // Rewritten for each visible column, so the rightmost visible one decides the final value.
        h.lastColumnShown = i == cols - 1;
    }
    return h;
}

void GridHook::paintSkin(QPainter* painter) {
    if (!painter || !painter->isActive()) return;
    QObject* g = grid();
    const SkinValues& v = skinValues();
    // A grid without rows or columns still gets its border.
    if (g->property("Rows").toInt() > 0 && g->property("Cols").toInt() > 0) paintHeader(*painter, headerBand(), v);
    if (auto* widget = qobject_cast<QWidget*>(g)) paintBorder(*painter, widget->rect(), v);
}

// Moves one row per event, whatever the size of delta. TopRow stays between 1 and rows - 1, as row
// 0 is the header: with 10 rows, from 1 to 9. The event is consumed even at the ends, so the grid
// does not scroll by itself.
bool GridHook::eventFilter(QObject* watched, QEvent* event) {
    if (watched != grid() || event->type() != QEvent::Wheel) return false;
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    const int rows = watched->property("Rows").toInt();
    const int top = watched->property("TopRow").toInt();
    if (rows > 2) {
        if (delta < 0 && top < rows - 1)
            watched->setProperty("TopRow", top + 1);
        else if (delta >= 0 && top > 1)
            watched->setProperty("TopRow", top - 1);
    }
    event->accept();
    return true;
}

void SkinRegistry::load(QObject* form) {
    if (!form) return;
    QList<QObject*> grids;
    // Grids already hooked are left out, so loading a form again adds only its new grids.
    for (QObject* o : form->findChildren<QObject*>())
        if (o->inherits(kGridClass) && !GridHook::of(o)) grids.append(o);
    if (grids.isEmpty()) return;

    auto& forms = state().forms;
    auto it = std::find_if(forms.begin(), forms.end(), [form](const FormHooks& f) { return f.key == form; });
    if (it == forms.end()) {
        FormHooks entry{form, form, {}, {}};
        // The captured pointer serves only as a key, since the form is already being destroyed
        // when this runs.
        entry.onDestroyed = QObject::connect(form, &QObject::destroyed, [form] { removeForm(form); });
        forms.push_back(std::move(entry));
        it = std::prev(forms.end());
    }
    for (QObject* g : std::as_const(grids))
        if (GridHook* h = GridHook::hook(g)) it->hooks.append(h);
}

void SkinRegistry::unload(QObject* form) {
    if (form) removeForm(form);
}

int SkinRegistry::formCount() { return int(state().forms.size()); }

}  // namespace grelmont
