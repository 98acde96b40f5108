// The menu-bar control: properties, property bag, Convert and UnloadMenu.
#include "component/PropertyBag.h"
#include "ucCorvella.h"

#include <atomic>

#include <QCoreApplication>
#include <QPainter>

#include "Cqzmenu.h"
#include "MenuPicture.h"

using corvella::Cqzmenu;

namespace {
// Raised in the constructor and lowered in the destructor, so it counts existing objects whether
// or not they are shown. Being atomic, it can be read from another thread without a data race.
std::atomic<int> g_liveInstances{0};

// 915 x 315 twips at 96 dpi.
constexpr QSize kSize(61, 21);

}  // namespace

ucCorvella::ucCorvella(QWidget* parent) : QWidget(parent) {
    ++g_liveInstances;
    // Fixes minimum and maximum together, so a layout can't stretch the control; both size hints
    // return the same kSize to agree with it.
    setFixedSize(kSize);
}

ucCorvella::~ucCorvella() { --g_liveInstances; }

int ucCorvella::liveInstances() { return g_liveInstances.load(); }

QSize ucCorvella::sizeHint() const { return kSize; }
QSize ucCorvella::minimumSizeHint() const { return kSize; }

void ucCorvella::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Corvella"));
}

// The key is the bag key, which for a few properties differs from the Qt property name or from the
// field in s_.
void ucCorvella::changed(const char* key) { emit propertyChanged(QString::fromLatin1(key)); }

// The setters from here on share one pattern: store, then signal, with no range check and no test
// for an unchanged value. A handler that sets the same property again would therefore recurse.
// They don't touch a running engine; s_ is handed over in Convert.
void ucCorvella::setBitmapWidth(int v) { s_.BitmapWidth = v; changed("BitmapWidth"); }
void ucCorvella::setItemHeight(int v) { s_.ItemHeight = v; changed("ItemHeight"); }
void ucCorvella::setColorLeft(int v) { s_.ColorLeft = v; changed("ColorLeft"); }
void ucCorvella::setColorLeftSel(int v) { s_.ColorLeftSel = v; changed("ColorLeftSel"); }
void ucCorvella::setColorRight(int v) { s_.ColorRight = v; changed("ColorRight"); }
void ucCorvella::setColorRightSel(int v) { s_.ColorRightSel = v; changed("ColorRightSel"); }
void ucCorvella::setColorFore(int v) { s_.ColorFore = v; changed("ColorFore"); }
void ucCorvella::setColorForeSel(int v) { s_.ColorForeSel = v; changed("ColorForeSel"); }
void ucCorvella::setBorderColor(int v) { s_.BorderColor = v; changed("BorderColor"); }
void ucCorvella::setBorderSytleSel(int v) { s_.BorderSytleSel = v; changed("BorderSytleSel"); }
void ucCorvella::setColSytleSel(int v) { s_.ColSytleSel = v; changed("ColSytleSel"); }
void ucCorvella::setColorShadow(int v) { s_.ColorShadow = v; changed("ColorShadow"); }
void ucCorvella::setColorjb(int v) { s_.Colorjb = v; changed("Colorjb"); }
void ucCorvella::setSetFont(bool v) { s_.SetFont = v; changed("SetFont"); }
void ucCorvella::setSelIcon(const QVariant& v) { s_.SelIcon = v; changed("SelIcon"); }
// The signal says MenuBarColA while the Qt property is MenuBarcolA. Qt property names are
// case-sensitive, so a listener can't pass the signalled name straight to property().
void ucCorvella::setMenuBarcolA(int v) { s_.MenuBarcolA = v; changed("MenuBarColA"); }
void ucCorvella::setMenuBarcolB(int v) { s_.MenuBarcolB = v; changed("MenuBarColB"); }
// Property and bag key say MenuFrameCol, the settings field says MenuBorderCol; the getters in the
// header make the same translation.
void ucCorvella::setMenuFrameColA(int v) { s_.MenuBorderColA = v; changed("MenuFrameColA"); }
void ucCorvella::setMenuFrameColB(int v) { s_.MenuBorderColB = v; changed("MenuFrameColB"); }
void ucCorvella::setMenuFlat(bool v) { s_.MenuFlat = v; changed("MenuFlat"); }
void ucCorvella::setMenuBarJB(bool v) { s_.MenuBarJB = v; changed("MenuBarJB"); }
void ucCorvella::setMenuLineCol(int v) { s_.MenuLineCol = v; changed("MenuLineCol"); }

// The control keeps no pointer to the engine, and its destructor doesn't stop it. UnloadMenu finds
// the engine again through threadEngine(), so another ucCorvella on the same thread can end it
// too.
bool ucCorvella::Convert(QObject* wndHandle, const QVariantList& ilHandle, bool bMainMenu) {
    auto* engine = new Cqzmenu(QCoreApplication::instance());
    Cqzmenu::setThreadEngine(engine);
    // The settings have to be in place before Install runs on this engine.
    engine->settings = s_;
    // The cast yields null both for a null wndHandle and for an object that isn't a widget, so the
    // two cases return false alike.
    auto* window = qobject_cast<QWidget*>(wndHandle);
    if (!window) return false;
    // An empty list is passed as an invalid QVariant, so Install can tell "no images" from a list
    // by validity alone.
    return engine->Install(window, ilHandle.isEmpty() ? QVariant() : QVariant(ilHandle), false, bMainMenu);
}

bool ucCorvella::UnloadMenu() {
    Cqzmenu* engine = Cqzmenu::threadEngine();
    if (!engine) return false;
    // Stopping goes through Install as well, with no window and the third argument true, where
    // Convert passes false. It comes before the thread's pointer is cleared; a second UnloadMenu
    // then finds no engine and returns false.
    engine->Install(nullptr, QVariant(), true, false);
    Cqzmenu::setThreadEngine(nullptr);
    return true;
}

namespace {
// The persisted properties in bag order: key, property name, default.
struct BagEntry {
    const char* key;
    // Has to match the Q_PROPERTY name letter for letter, because it goes to setProperty() and
    // property(). A misspelt name would only create a dynamic property and leave s_ untouched.
    const char* property;
    // Used in both directions: a missing key is read as this value, and a value equal to it isn't
    // written. Changing a default therefore changes what existing bags load as. A new control
    // starts from MenuSettings, not from this table.
    QVariant def;
};
const BagEntry* bagEntries(int* count) {
    static const BagEntry entries[] = {
        {"BitmapWidth", "BitmapWidth", 16},
        {"ItemHeight", "ItemHeight", 24},
        {"ColorLeft", "ColorLeft", int(0x8000000D)},
        {"ColorLeftSel", "ColorLeftSel", int(0x8000000F)},
        {"ColorRight", "ColorRight", int(0x8000000F)},
        {"ColorRightSel", "ColorRightSel", int(0x80000014)},
        {"ColorFore", "ColorFore", 0},
        {"ColorForeSel", "ColorForeSel", 0x80},
        {"BorderColor", "BorderColor", 0xC08000},
        {"BorderSytleSel", "BorderSytleSel", 1},
        {"ColSytleSel", "ColSytleSel", 0},
        {"ColorShadow", "ColorShadow", 0x808080},
        {"Colorjb", "Colorjb", 0xFFFFFF},
        {"SetFont", "SetFont", false},
        {"SelIcon", "SelIcon", QVariant()},
        {"MenuBarColA", "MenuBarcolA", 0xFFFFFF},
        {"MenuBarColB", "MenuBarcolB", 0x808080},
        {"MenuFrameColA", "MenuFrameColA", 0x808080},
        {"MenuFrameColB", "MenuFrameColB", 0xFFFFFF},
        {"MenuFlat", "MenuFlat", false},
        {"MenuBarJB", "MenuBarJB", false},
        {"MenuLineCol", "MenuLineCol", 0xFFFFFF},
    };
    *count = int(std::size(entries));
    return entries;
}
}  // namespace

void ucCorvella::ReadProperties(const QVariantMap& bag) {
    const component::PropertyBag stored(bag);
    int count = 0;
    const BagEntry* entries = bagEntries(&count);
    for (int i = 0; i < count; ++i) {
        // A key that isn't in the bag gives an invalid value and so the default: reading resets
        // such properties instead of leaving them as they were.
        const QVariant v = stored.value(entries[i].key);
        // Going through the Qt property runs the normal setter, so loading a bag also emits
        // propertyChanged.
        setProperty(entries[i].property, v.isValid() ? v : entries[i].def);
    }
}

QVariantMap ucCorvella::WriteProperties() const {
    QVariantMap bag;
    int count = 0;
    const BagEntry* entries = bagEntries(&count);
    for (int i = 0; i < count; ++i) {
        const QVariant v = property(entries[i].property);
        // A picture is judged by whether it is present, not by comparison with its default, so an
        // empty one leaves no entry in the bag.
        if (QString::fromLatin1(entries[i].key) == QLatin1String("SelIcon")) {
            if (corvella::MenuPicture::fromVariant(v).present()) bag.insert(QLatin1String(entries[i].key), v);
            continue;
        }
        // For example, an ItemHeight of 24 is left out and one of 30 is stored.
        if (v != entries[i].def) bag.insert(QLatin1String(entries[i].key), v);
    }
    return bag;
}
