// The push-button control: properties, property bag, mouse and access-key handling.
#include "component/PropertyBag.h"
#include "Brissel.h"

#include <atomic>

#include <QApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcutEvent>

using namespace brissel;

namespace {
// Count of live buttons, raised in the constructor and lowered in the destructor; liveInstances()
// reads it. It is atomic, so a read needs no lock.
std::atomic<int> g_liveInstances{0};

// Buttons without a mapping, such as the side buttons, become 0. The press and release handlers
// drop 0 before it reaches the state machine.
int vbButton(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return LeftButton;
    case Qt::RightButton: return RightButton;
    case Qt::MiddleButton: return MiddleButton;
    default: return 0;
    }
}

// Packs the modifiers into one bit mask: Shift 1, Ctrl 2, Alt 4. Ctrl and Alt held together give
// 6.
int vbShift(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Persisted properties with their defaults, in the order they are written.
struct IntEntry {
    const char* key;
    int def;
};
}  // namespace

// Mouse tracking delivers moves with no button held, which hover needs. The opaque attribute stops
// Qt from erasing the background first, so what shows comes from surface_; the closing refresh()
// builds the first one.
Brissel::Brissel(QWidget* parent) : QWidget(parent) {
    ++g_liveInstances;
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    CreateToolTip();
    refresh();
}

Brissel::~Brissel() { --g_liveInstances; }

int Brissel::liveInstances() { return g_liveInstances.load(); }

// Reads the button's own flag, not isEnabled(), which also turns false when a parent is disabled.
// A button in a disabled frame therefore still reports and saves itself as enabled.
bool Brissel::Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }

// Setters store the value first and then call this, so a listener already reads the new value,
// while the surface is redrawn only after the signal. With repaint false the old surface stays
// until the next drawbotton().
void Brissel::changed(const char* name, bool repaint) {
    emit propertyChanged(QString::fromLatin1(name));
    if (repaint) refresh();
}

void Brissel::setPersent(int v) { persent_ = v; changed("Persent", true); }
void Brissel::setStyle(int v) { style_ = v; changed("Style", true); }
void Brissel::setImageSize(int v) { imageSize_ = v; changed("ImageSize", true); }
void Brissel::setColorPnormal(int v) { face_.colorPnormal = v; changed("ColorPnormal", true); }
// Hover and pressed colours ask for no repaint, because refresh() draws the resting face only; the
// next hover or press drawing picks them up from face_.
void Brissel::setColorPmove(int v) { face_.colorPmove = v; changed("ColorPmove", false); }
void Brissel::setColorPdown(int v) { face_.colorPdown = v; changed("ColorPdown", false); }
void Brissel::setColorTnormal(int v) { face_.colorTnormal = v; changed("ColorTnormal", true); }
void Brissel::setColorTmove(int v) { face_.colorTmove = v; changed("ColorTmove", false); }
void Brissel::setColorTdown(int v) { face_.colorTdown = v; changed("ColorTdown", false); }
void Brissel::setBordercolor(int v) { face_.bordercolor = v; changed("bordercolor", true); }
void Brissel::setShadowColor(int v) { face_.shadowColor = v; changed("ShadowColor", false); }
void Brissel::setColorFnormal(int v) { face_.colorFnormal = v; changed("ColorFnormal", true); }
void Brissel::setColorFmove(int v) { face_.colorFmove = v; changed("ColorFmove", false); }
void Brissel::setColorFdown(int v) { face_.colorFdown = v; changed("ColorFdown", false); }
void Brissel::setCaption(const QString& v) { face_.caption = v; changed("Caption", true); }
void Brissel::setBorderStyleOut(int v) { borderOut_ = v; changed("BorderStyleOut", true); }
void Brissel::setBorderStyleMove(int v) { borderMove_ = v; changed("BorderStyleMove", false); }
void Brissel::setBorderStyleDown(int v) { borderDown_ = v; changed("BorderStyleDown", false); }
void Brissel::setBcolorjb(bool v) { face_.bcolorjb = v; changed("bcolorjb", false); }
void Brissel::setStyleJB(int v) { face_.styleJB = v; changed("StyleJB", false); }
void Brissel::setBeginPointJB(int v) { face_.beginPointJB = v; changed("BeginPointJB", false); }
void Brissel::setBRndRect(bool v) { face_.bRndRect = v; changed("bRndRect", false); }
void Brissel::setRndRectX(int v) { face_.rndRectX = v; changed("RndRectX", false); }
void Brissel::setRndRectY(int v) { face_.rndRectY = v; changed("RndRectY", false); }

// The signal carries an empty name, so listeners learn that something changed but not what. No
// redraw is needed, since the tip text is not part of the surface.
void Brissel::setTipText(const QString& v) {
    tipText_ = v;
    emit propertyChanged(QString());
}

void Brissel::setImage(const QVariant& v) {
    face_.picture = ButtonPicture::fromVariant(v);
    // Assigning no picture clears it; the last image size stays.
    const auto kind = face_.picture.kind();
    // Only the width counts: a 32 by 24 picture sets the size to 32. This has to come before
    // changed(), whose refresh lays out the parts with imageSize_.
    if (face_.picture.present() && kind != ButtonPicture::Kind::Other) imageSize_ = face_.picture.pixelSize().width();
    changed("Image", true);
}

void Brissel::setEnabledProperty(bool v) {
    setEnabled(v);  // the enabled-change handler repaints and tells the container
}

// Font is announced here because changeEvent() only redraws on a font change, whereas it announces
// Enabled itself.
void Brissel::setFontProperty(const QFont& v) {
    setFont(v);  // the font-change handler repaints
    emit propertyChanged(QStringLiteral("Font"));
}

void Brissel::setKeys(const QString& v) {
    keys_ = v;
    grabKeys();
    emit propertyChanged(QStringLiteral("Keys"));
}

// Registers Alt plus each distinct character of keys_, ignoring case and blanks: "aA b" gives
// Alt+A and Alt+B. The old ids are released first, or the previous keys would stay registered.
// Window scope lets the keys work without the button having focus.
void Brissel::grabKeys() {
    for (int id : shortcutIds_) releaseShortcut(id);
    shortcutIds_.clear();
    QString seen;
    for (const QChar ch : keys_) {
        const QChar up = ch.toUpper();
        if (up.isSpace() || seen.contains(up)) continue;
        seen += up;
        // The cast works for letters and digits because Qt::Key uses the upper-case character code
        // for them, hence the toUpper() above.
        shortcutIds_ << grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(up.unicode()))),
                                     Qt::WindowShortcut);
    }
}

// The tip gets a function, not a string, so it reads tipText_ when asked and setTipText() has
// nothing to register again.
void Brissel::CreateToolTip() {
    tip_.create(this, [this] { return tipText_; });
}

void Brissel::layoutParts() { layout_.run(width(), height(), style_, persent_, face_.picture, imageSize_); }

// Layout must run first, because drawing reads layout_. The result is the resting or disabled face
// with the out border, even while the pointer is over the button.
void Brissel::refresh() {
    layoutParts();
    drawbotton(Enabled() ? StateNormal : StateDisabled, borderOut_);
}

// Renders into surface_ and leaves the copy to the screen to paintEvent(). The font is taken from
// the widget on each call, so face_.font is never set elsewhere.
void Brissel::drawbotton(int Status_botton, int Status_border) {
    face_.font = font();
    // The picture drawer is created at the first drawing that has a picture and is then kept.
    // Until then an empty local one fills the reference that renderButton() takes.
    if (!drawer_ && face_.picture.present()) drawer_ = std::make_unique<DrawPic>();
    DrawPic none;
    RenderedButton out = renderButton(face_, layout_, Status_botton, Status_border, drawer_ ? *drawer_ : none);
    // Only the image is moved out; out.mask is still intact for the test below.
    surface_ = std::move(out.image);
    // The window region follows drawings on screen; a hidden button takes it when shown.
    if (out.mask && isVisible()) setMask(*out.mask);
    update();
}

// Snapshot of the surroundings for the state machine, taken afresh for each input. The host counts
// as disabled while another window is modal; a button inside the modal dialog itself still works,
// as there modal equals form.
ButtonEnv Brissel::env() const {
    ButtonEnv e;
    e.surfaceEnabled = Enabled();
    const QWidget* form = window();
    const QWidget* modal = QApplication::activeModalWidget();
    e.hostEnabled = form->isEnabled() && (!modal || modal == form);
    e.width = width();
    e.height = height();
    return e;
}

int Brissel::borderValue(BorderChoice c) const {
    switch (c) {
    case BorderChoice::Move: return borderMove_;
    case BorderChoice::Down: return borderDown_;
    case BorderChoice::Out: break;
    }
    return borderOut_;
}

// Carries out what the state machine decided. Drawing comes before the signals, so a handler that
// runs long or opens a dialog finds the new surface already in place.
void Brissel::apply(const Reaction& r, int button, int shift, double x, double y) {
    if (r.draw) drawbotton(r.draw->state, borderValue(r.draw->border));
    QPointer<Brissel> self(this);
    for (ButtonEvent ev : r.events) {
        // Fresh copies for each event, so nothing a handler does to its arguments carries over to
        // the next one.
        int b = button;
        int s = shift;
        float fx = float(x);
        float fy = float(y);
        switch (ev) {
        case ButtonEvent::Click: emit Click(); break;
        case ButtonEvent::MouseDown: emit MouseDown(b, s, fx, fy); break;
        case ButtonEvent::MouseUp: emit MouseUp(b, s, fx, fy); break;
        }
        if (!self) return;  // a handler may have closed the form
    }
}

void Brissel::handleMouse(const MouseInput& in, int button, int shift) {
    apply(machine_.handle(in, env()), button, shift, in.x, in.y);
}

// The button number is 0 even when a button is held during the move.
void Brissel::mouseMoveEvent(QMouseEvent* e) {
    handleMouse({MouseInput::Kind::Move, 0, e->position().x(), e->position().y()}, 0, vbShift(e->modifiers()));
}

void Brissel::mousePressEvent(QMouseEvent* e) {
    const int b = vbButton(e->button());
    if (b == 0) return;
    handleMouse({MouseInput::Kind::Press, b, e->position().x(), e->position().y()}, b, vbShift(e->modifiers()));
}

void Brissel::mouseReleaseEvent(QMouseEvent* e) {
    const int b = vbButton(e->button());
    if (b == 0) return;
    handleMouse({MouseInput::Kind::Release, b, e->position().x(), e->position().y()}, b, vbShift(e->modifiers()));
}

// Qt sends press, release, double click, release. QWidget's own handler would pass the third on as
// a press, so this override must not call it.
void Brissel::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click is no press of its own; its release still clicks.
    e->accept();
}

// The point (-1, -1) lies outside the button at any size. Without capture the machine is not told
// about the leave.
void Brissel::leaveEvent(QEvent* e) {
    // While the button holds the capture it hears the pointer leave as a move outside.
    if (machine_.captured()) handleMouse({MouseInput::Kind::Move, 0, -1.0, -1.0}, 0, 0);
    QWidget::leaveEvent(e);
}

// Shortcut events are matched by the ids from grabKeys(); others go on to QWidget. An access key
// has no pointer, so button, shift and position are passed as 0.
bool Brissel::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut) {
        const auto* se = static_cast<QShortcutEvent*>(e);
        if (shortcutIds_.contains(se->shortcutId())) {
            apply(machine_.accessKey(env()), 0, 0, 0, 0);
            return true;
        }
    }
    return QWidget::event(e);
}

void Brissel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, surface_);
}

void Brissel::resizeEvent(QResizeEvent*) { refresh(); }

// drawbotton() sets no mask while the button is hidden, so this redraw gives it its shape. Qt
// already reports the widget as visible when this event arrives.
void Brissel::showEvent(QShowEvent*) { refresh(); }

void Brissel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        // This event also arrives when a parent is switched. Comparing the own flag with its last
        // known value keeps such changes from being announced as a change of this property.
        if (Enabled() != ownEnabled_) {
            ownEnabled_ = Enabled();
            emit propertyChanged(QStringLiteral("Enabled"));
        }
        refresh();
    } else if (e->type() == QEvent::FontChange) {
        refresh();
    }
    QWidget::changeEvent(e);
}

QSize Brissel::sizeHint() const { return QSize(79, 25); }

QSize Brissel::minimumSizeHint() const { return QSize(0, 0); }

namespace {
// The order is a contract: ReadProperties() picks values by index and WriteProperties() lists them
// in the same sequence. Changing a default also changes every stored button that left the value
// out.
const IntEntry kIntEntries[] = {
    {"Persent", 35},         {"Style", 0},           {"ImageSize", 0},       {"ColorPnormal", 0xC08000},
    {"ColorPmove", 0xC08000}, {"ColorPdown", 0xC08000}, {"ColorTnormal", 0xFFFFFF}, {"ColorTmove", 0xFFFFFF},
    {"ColorTdown", 0xFFFFFF}, {"BorderColor", 0},     {"ShadowColor", 0x808080}, {"ColorFnormal", 0},
    {"ColorFmove", 0},       {"ColorFdown", 0},      {"BorderStyleOut", 1},  {"BorderStyleMove", 2},
    {"BorderStyleDown", 3},  {"StyleJB", 1},         {"BeginPointJB", 0},    {"RndRectX", 6},
    {"RndRectY", 6},
};
}  // namespace

// Assigns the fields directly instead of through the setters, so loading announces no property
// changes. Missing keys fall back to their defaults.
void Brissel::ReadProperties(const QVariantMap& bag) {
    const component::PropertyBag stored(bag);
    const auto value = [&](const char* key) { return stored.value(key); };
    const auto readInt = [&](const char* key, int def) { return stored.intValue(key, def); };
    const auto readBool = [&](const char* key, bool def) { return stored.boolValue(key, def); };
    int ints[std::size(kIntEntries)];
    for (size_t i = 0; i < std::size(kIntEntries); ++i) ints[i] = readInt(kIntEntries[i].key, kIntEntries[i].def);
    persent_ = ints[0];
    style_ = ints[1];
    imageSize_ = ints[2];
    face_.colorPnormal = ints[3];
    face_.colorPmove = ints[4];
    face_.colorPdown = ints[5];
    face_.colorTnormal = ints[6];
    face_.colorTmove = ints[7];
    face_.colorTdown = ints[8];
    face_.bordercolor = ints[9];
    face_.shadowColor = ints[10];
    face_.colorFnormal = ints[11];
    face_.colorFmove = ints[12];
    face_.colorFdown = ints[13];
    borderOut_ = ints[14];
    borderMove_ = ints[15];
    borderDown_ = ints[16];
    face_.styleJB = ints[17];
    face_.beginPointJB = ints[18];
    face_.rndRectX = ints[19];
    face_.rndRectY = ints[20];

    // Bypassing setImage() keeps the stored ImageSize; the setter would replace it with the
    // picture's width.
    const QVariant image = value("Image");
    if (image.metaType().id() == QMetaType::QByteArray) {
        QPixmap pm;
        pm.loadFromData(image.toByteArray());
        face_.picture = ButtonPicture::fromVariant(QVariant::fromValue(pm));
    } else {
        face_.picture = image.isValid() ? ButtonPicture::fromVariant(image) : ButtonPicture::fromVariant({});
    }
    face_.caption = value("Caption").toString();
    tipText_ = value("TipText").toString();
    face_.bcolorjb = readBool("bcolorjb", true);
    face_.bRndRect = readBool("bRndRect", true);

    // Set before setEnabled() below, so that changeEvent() finds no difference and does not
    // announce Enabled during loading.
    ownEnabled_ = readBool("Enabled", true);
    // Accepts a QFont or its string form. If the key is missing or the string cannot be parsed,
    // the current font stays.
    const QVariant font = value("Font");
    if (font.metaType().id() == QMetaType::QFont) {
        setFont(font.value<QFont>());
    } else if (font.metaType().id() == QMetaType::QString) {
        QFont f;
        if (f.fromString(font.toString())) setFont(f);
    }
    keys_ = value("Keys").toString();
    grabKeys();
    setEnabled(ownEnabled_);

    CreateToolTip();
    refresh();
}

// Stores only what differs from the defaults: Persent 35 is left out, 40 is written, and
// ReadProperties() restores 35 from the missing key.
QVariantMap Brissel::WriteProperties() const {
    QVariantMap bag;
    const int ints[] = {persent_,           style_,           imageSize_,         face_.colorPnormal, face_.colorPmove,
                        face_.colorPdown,   face_.colorTnormal, face_.colorTmove, face_.colorTdown,   face_.bordercolor,
                        face_.shadowColor,  face_.colorFnormal, face_.colorFmove, face_.colorFdown,   borderOut_,
                        borderMove_,        borderDown_,      face_.styleJB,      face_.beginPointJB, face_.rndRectX,
                        face_.rndRectY};
    // Catches a differing number of entries only; two swapped entries would still compile and be
    // stored under each other's key.
    static_assert(std::size(ints) == std::size(kIntEntries));
    for (size_t i = 0; i < std::size(kIntEntries); ++i)
        if (ints[i] != kIntEntries[i].def) bag.insert(QString::fromLatin1(kIntEntries[i].key), ints[i]);
    if (face_.picture.present() && face_.picture.kind() != ButtonPicture::Kind::Empty)
        bag.insert(QStringLiteral("Image"), face_.picture.toVariant());
    if (!face_.caption.isEmpty()) bag.insert(QStringLiteral("Caption"), face_.caption);
    if (!Enabled()) bag.insert(QStringLiteral("Enabled"), false);
    // The attribute is set only for a font given to this widget, so one inherited from the parent
    // is not stored and can still follow the parent after loading.
    if (testAttribute(Qt::WA_SetFont)) bag.insert(QStringLiteral("Font"), font());
    if (!keys_.isEmpty()) bag.insert(QStringLiteral("Keys"), keys_);
    if (!tipText_.isEmpty()) bag.insert(QStringLiteral("TipText"), tipText_);
    if (!face_.bcolorjb) bag.insert(QStringLiteral("bcolorjb"), false);
    if (!face_.bRndRect) bag.insert(QStringLiteral("bRndRect"), false);
    return bag;
}
