// The text box control: passes properties to its inner box and raises the box's events again.
#include "component/PropertyBag.h"
#include "Ctltext.h"

#include <atomic>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScopeGuard>

#include "CtltextFrame.h"
#include "OleColor.h"

namespace tessarin {

namespace {

// Wraps a single-line Qt line edit as a control with host-style properties and events. Input
// reaches the inner box first, which raises the matching signal on its owner, looks at what the
// handler did and then passes the event to QLineEdit. Most property state lives in the inner box
// and is read back from there; colours, border and password character are kept in the control.
// Setters end in notify, which quiet_ silences while a bag is read or a font is applied. Because
// handlers may destroy the control, the box checks a guarded pointer after a signal before it
// touches itself again.
std::atomic<int> g_instances{0};

// Hosts look event argument types up by name; a by-reference argument stands
// for its value type, so the host can read it and write a changed value back.
void registerReferenceArgumentTypes() {
    // The static initialiser runs the lambda once per process, however many controls are created.
    static const bool done = [] {
        qRegisterMetaType<int>("int&");
        qRegisterMetaType<float>("float&");
        return true;
    }();
    (void)done;
}

// Used both by the constructor and as the fallback in ReadProperties, so a bag without colours
// gives the same look as a new control.
constexpr int kDefaultBackColor = systemColorCode(kColorWindow);
constexpr int kDefaultForeColor = systemColorCode(kColorWindowText);

// Shift-state bits of the key and mouse events.
int shiftState(Qt::KeyboardModifiers m) {
    // The bits add up: Shift with Ctrl gives 1 | 2 = 3.
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Accepts a set of buttons, so a move with left and right held gives 1 | 2 = 3. Buttons other than
// these three add nothing.
int mouseButtons(Qt::MouseButtons b) {
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

// The virtual-key code of a key (the KeyCode of KeyDown and KeyUp); 0 when the key has none.
int virtualKey(const QKeyEvent* e) {
    const int k = e->key();
    // The keypad has to be tested first, because the same Qt keys mean something else further
    // down: keypad 5 gives 0x65, while 5 on the main row gives 0x35. Keypad keys not listed here,
    // such as Enter, fall through to the general table.
    if (e->modifiers() & Qt::KeypadModifier) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9) return 0x60 + (k - Qt::Key_0);
        switch (k) {
        case Qt::Key_Asterisk: return 0x6A;
        case Qt::Key_Plus: return 0x6B;
        case Qt::Key_Minus: return 0x6D;
        case Qt::Key_Period: return 0x6E;
        case Qt::Key_Slash: return 0x6F;
        default: break;
        }
    }
    // Qt's codes for letters and digits equal the virtual-key codes, so they pass through
    // unchanged.
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return k;
    // The function keys are consecutive in both numberings: F5 gives 0x70 + 4 = 0x74.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; both are the same physical key.
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    // Shifted digits report the digit key.
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    // Punctuation keys of the US layout, plain and shifted.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    // keyPressEvent relies on 0 meaning no code: it must not mistake such a key for one that a
    // handler cancelled.
    default: return 0;
    }
}

// The character code a key press produces (the KeyAscii of KeyPress), or 0 for none.
int characterCode(const QKeyEvent* e) {
    const int k = e->key();
    const auto m = e->modifiers();
    // Alt combinations produce no KeyPress; they are still reported through KeyDown.
    if (m & Qt::AltModifier) return 0;
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab: return 9;
    default: break;
    }
    // Ctrl with a letter gives the control codes 1 to 26, for example Ctrl+C: 67 - 65 + 1 = 3.
    // This has to come before the text check below, which drops codes under 32.
    if ((m & Qt::ControlModifier) && k >= Qt::Key_A && k <= Qt::Key_Z) return k - Qt::Key_A + 1;
    const QString t = e->text();
    if (t.isEmpty()) return 0;
    const int c = t.at(0).unicode();
    // Remaining control characters and 127 count as no character, so Delete raises KeyDown but not
    // KeyPress.
    if (c < 32 || c == 127) return 0;
    return c;
}

// The key a replacement character stands for when a handler changes KeyAscii.
Qt::Key keyForCharacter(int c) {
    // QLineEdit acts on the key code for these four but inserts ordinary characters from the
    // event's text, so an unknown key is enough for the rest.
    switch (c) {
    case 13: return Qt::Key_Return;
    case 8: return Qt::Key_Backspace;
    case 27: return Qt::Key_Escape;
    case 9: return Qt::Key_Tab;
    default: return Qt::Key_unknown;
    }
}

// A colour value from a bag entry: any integer form, kept as its 32-bit pattern.
int colorValue(const QVariant& v) {
    // Going through 64 bits lets the signed and unsigned spellings of a colour meet: 2147483653
    // and -2147483643 both end as -2147483643.
    return static_cast<int>(static_cast<quint32>(v.toLongLong()));
}

QFont fontValue(const QVariant& v, const QFont& fallback) {
    if (v.metaType() == QMetaType::fromType<QFont>()) return v.value<QFont>();
    // Parsing works on a copy, so a string that fails to parse can't leave the fallback half
    // changed.
    QFont f = fallback;
    if (v.canConvert<QString>() && f.fromString(v.toString())) return f;
    return fallback;
}

}  // namespace

// Shows the box's own password character instead of the style's.
class PasswordCharStyle : public QProxyStyle {
public:
    void setPasswordChar(QChar c) { ch_ = c; }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // Until a character has been set, the base style's own one is used.
        if (hint == SH_LineEdit_PasswordCharacter && !ch_.isNull()) return ch_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

private:
    QChar ch_;
};

// The inner box: a line edit whose key and mouse events go through the control first.
class TextBoxEdit : public QLineEdit {
public:
    // The owner is also the parent widget and deletes this box in its destructor, so the raw
    // pointer stays valid for the box's lifetime.
    TextBoxEdit(Ctltext* owner) : QLineEdit(owner), owner_(owner) {
        setObjectName(QStringLiteral("Text1"));
        setFrame(false);
        // Without tracking, MouseMove would be raised only while a button is held.
        setMouseTracking(true);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // A handler may delete the control and this box with it. The pointer then turns null, and
        // the method must return without using any member.
        QPointer<TextBoxEdit> alive(this);
        const int vk = virtualKey(e);
        // The handler gets a copy, so that the original code in vk still tells a cancelled key
        // from one that had no code at all.
        int keyCode = vk;
        int shift = shiftState(e->modifiers());
        emit owner_->KeyDown(keyCode, shift);
        if (!alive) return;
        const int typed = characterCode(e);
        if (typed != 0) {
            int keyAscii = typed;
            emit owner_->KeyPress(keyAscii);
            if (!alive) return;
            // A handler that sets the character to 0 swallows the key. Accepting the event keeps
            // it from travelling on to the parent widget.
            if (keyAscii == 0) {
                e->accept();
                return;
            }
            // A changed character is typed through a substitute event: if a handler turns 97 into
            // 65, the box receives the text "A". Modifiers are left out so that a held Ctrl or
            // Shift doesn't alter the meaning of the new key.
            if (keyAscii != typed) {
                QKeyEvent replaced(QEvent::KeyPress, keyForCharacter(keyAscii), Qt::NoModifier,
                                   QString(QChar(static_cast<char16_t>(keyAscii))));
                QLineEdit::keyPressEvent(&replaced);
                // QLineEdit judged the substitute, so its verdict is copied to the real event,
                // which decides whether the parent sees the key.
                e->setAccepted(replaced.isAccepted());
                return;
            }
        } else if (vk != 0 && keyCode == 0) {
            // Zeroing the key code cancels only keys that produce no character, such as the arrows
            // or Delete. For the others the outcome of KeyPress decides.
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

    void keyReleaseEvent(QKeyEvent* e) override {
        // Auto-repeat releases raise no KeyUp, so a held key gives repeated KeyDown events but a
        // single KeyUp at the end.
        if (!e->isAutoRepeat()) {
            QPointer<TextBoxEdit> alive(this);
            int keyCode = virtualKey(e);
            int shift = shiftState(e->modifiers());
            emit owner_->KeyUp(keyCode, shift);
            if (!alive) return;
        }
        QLineEdit::keyReleaseEvent(e);
    }

    void mousePressEvent(QMouseEvent* e) override {
        QPointer<TextBoxEdit> alive(this);
        int button = mouseButtons(e->button());
        int shift = shiftState(e->modifiers());
        float x = float(e->position().x()), y = float(e->position().y());
        // Raised before QLineEdit moves the cursor, so a handler still finds the earlier
        // selection. Coordinates are relative to the inner box, not to the control.
        emit owner_->MouseDown(button, shift, x, y);
        if (!alive) return;
        afterDoubleClick_ = false;
        QLineEdit::mousePressEvent(e);
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        QPointer<TextBoxEdit> alive(this);
        // Move events carry no single button, so the set of held buttons is reported instead.
        int button = mouseButtons(e->buttons());
        int shift = shiftState(e->modifiers());
        float x = float(e->position().x()), y = float(e->position().y());
        emit owner_->MouseMove(button, shift, x, y);
        if (!alive) return;
        QLineEdit::mouseMoveEvent(e);
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        QPointer<TextBoxEdit> alive(this);
        int button = mouseButtons(e->button());
        int shift = shiftState(e->modifiers());
        float x = float(e->position().x()), y = float(e->position().y());
        // Decided before anything else runs, since the next line clears the flag and the handlers
        // may destroy the box. A click needs the left button, released inside the box, and not as
        // the end of a double click.
        const bool click = e->button() == Qt::LeftButton && !afterDoubleClick_ && rect().contains(e->position().toPoint());
        afterDoubleClick_ = false;
        // The box finishes its own release handling first; then come MouseUp and Click, in that
        // order.
        QLineEdit::mouseReleaseEvent(e);
        if (!alive) return;
        emit owner_->MouseUp(button, shift, x, y);
        if (!alive) return;
        if (click) emit owner_->Click();
    }

    // The second press of a double click raises DblClick instead of MouseDown,
    // and its release no second Click.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QPointer<TextBoxEdit> alive(this);
        if (e->button() == Qt::LeftButton) {
            // Set before the signal, because the box may no longer exist afterwards. The coming
            // release reads the flag and resets it.
            afterDoubleClick_ = true;
            emit owner_->DblClick();
            if (!alive) return;
        }
        QLineEdit::mouseDoubleClickEvent(e);
    }

private:
    Ctltext* owner_;
    bool afterDoubleClick_ = false;
};

Ctltext::Ctltext(QWidget* parent)
    : QWidget(parent),
      style_(std::make_unique<PasswordCharStyle>()),
      backColor_(kDefaultBackColor),
      foreColor_(kDefaultForeColor) {
    ++g_instances;
    registerReferenceArgumentTypes();
    text1_ = new TextBoxEdit(this);
    // QWidget::setStyle doesn't take ownership; style_ keeps the object alive.
    text1_->setStyle(style_.get());
    text1_->setGeometry(CtltextFrame::innerRect(size()));
    // Focus given to the control lands in the inner box, so typing works without a further click.
    setFocusProxy(text1_);
    applyColors();
}

// Members are destroyed before the QWidget base deletes its children. Left to the base, the inner
// box would therefore outlive style_.
Ctltext::~Ctltext() {
    // The inner box goes before the style it draws with.
    delete text1_;
    text1_ = nullptr;
    --g_instances;
}

int Ctltext::liveInstances() { return g_instances.load(); }

bool Ctltext::Enabled() const { return text1_->isEnabled(); }
QFont Ctltext::Font() const { return text1_->font(); }
bool Ctltext::FontBold() const { return text1_->font().bold(); }
bool Ctltext::FontItalic() const { return text1_->font().italic(); }
QString Ctltext::FontName() const { return text1_->font().family(); }
// Qt returns -1 here when the font's size was set in pixels.
float Ctltext::FontSize() const { return float(text1_->font().pointSizeF()); }
bool Ctltext::FontStrikethru() const { return text1_->font().strikeOut(); }
bool Ctltext::FontUnderline() const { return text1_->font().underline(); }
bool Ctltext::Locked() const { return text1_->isReadOnly(); }
bool Ctltext::MultiLine() const { return false; }
QString Ctltext::Text() const { return text1_->text(); }
bool Ctltext::RightToLeft() const { return text1_->layoutDirection() == Qt::RightToLeft; }

int Ctltext::Alignment() const {
    // The mask removes the vertical flag that applyAlignment adds, leaving the horizontal part to
    // map back to 0, 1 or 2.
    const Qt::Alignment a = text1_->alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight) return 1;
    if (a & Qt::AlignHCenter) return 2;
    return 0;
}

void Ctltext::setBackColor(int color) {
    // The unresolved value is stored, so a system colour stays one and is looked up again at each
    // palette change.
    backColor_ = color;
    applyColors();
    notify("BackColor");
}

void Ctltext::setForeColor(int color) {
    foreColor_ = color;
    applyColors();
    notify("ForeColor");
}

// The control and its inner box are enabled together, so the widget's own
// enabled state and this property always agree.
void Ctltext::setInnerEnabled(bool on) {
    // No notify is needed here: a real change of state makes Qt send EnabledChange, and
    // changeEvent reports it.
    setEnabled(on);
    text1_->setEnabled(on);
}

// The font is set on the control and inherited by the inner box, so the
// widget's own font and this property always agree.
void Ctltext::setInnerFont(const QFont& font) { setFont(font); }

void Ctltext::setBorderColor(int color) {
    borderColor_ = color;
    notify("BorderColor");
    // Only the ring outside the inner box shows the border, so only that ring is repainted.
    update(QRegion(rect()) - QRegion(CtltextFrame::innerRect(size())));
}

void Ctltext::setBorderStyle(int style) {
    borderStyle_ = style;
    notify("BorderStyle");
    update(QRegion(rect()) - QRegion(CtltextFrame::innerRect(size())));
}

void Ctltext::setFontBold(bool on) {
    QFont f = text1_->font();
    f.setBold(on);
    applyFont(f, "FontBold");
}

void Ctltext::setFontItalic(bool on) {
    QFont f = text1_->font();
    f.setItalic(on);
    applyFont(f, "FontItalic");
}

void Ctltext::setFontName(const QString& name) {
    QFont f = text1_->font();
    // Replaces the whole family list, so fallback families of the previous font are dropped.
    f.setFamilies({name});
    applyFont(f, "FontName");
}

void Ctltext::setFontSize(float points) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes. A
    // refused size changes nothing and raises no notification.
    if (!(points > 0)) return;
    QFont f = text1_->font();
    f.setPointSizeF(points);
    applyFont(f, "FontSize");
}

void Ctltext::setFontStrikethru(bool on) {
    QFont f = text1_->font();
    f.setStrikeOut(on);
    applyFont(f, "FontStrikethru");
}

void Ctltext::setFontUnderline(bool on) {
    QFont f = text1_->font();
    f.setUnderline(on);
    applyFont(f, "FontUnderline");
}

void Ctltext::setLocked(bool on) {
    text1_->setReadOnly(on);
    notify("Locked");
}

void Ctltext::setText(const QString& text) {
    text1_->setText(text);
    notify("Text");
}

void Ctltext::setAlignment(int alignment) {
    // A value outside 0 to 2 is neither applied nor announced.
    if (applyAlignment(alignment)) notify("Alignment");
}

void Ctltext::setPasswordChar(const QString& ch) {
    if (applyPasswordChar(ch)) notify("PasswordChar");
}

void Ctltext::setRightToLeft(bool on) {
    text1_->setLayoutDirection(on ? Qt::RightToLeft : Qt::LeftToRight);
    notify("RightToLeft");
}

void Ctltext::Refresh() { text1_->repaint(); }

void Ctltext::ReadProperties(const QVariantMap& stored) {
    const component::PropertyBag bag(stored);
    const bool wasQuiet = quiet_;
    quiet_ = true;
    // Restores the earlier state on every way out, including the two early returns below. Saving
    // the old value instead of assuming false keeps an outer quiet section quiet.
    auto restore = qScopeGuard([&] { quiet_ = wasQuiet; });

    backColor_ = colorValue(bag.value("BackColor", kDefaultBackColor));
    foreColor_ = colorValue(bag.value("ForeColor", kDefaultForeColor));
    applyColors();
    setInnerEnabled(bag.value("Enabled", true).toBool());
    // The Font entry is only a starting point: the separate font keys below overwrite its family
    // and styles, with their defaults when a key is absent.
    QFont f = fontValue(bag.value("Font", QVariant()), ambientFont());
    borderColor_ = colorValue(bag.value("BorderColor", 0));
    borderStyle_ = bag.value("BorderStyle", 0).toInt();
    f.setBold(bag.value("FontBold", false).toBool());
    f.setItalic(bag.value("FontItalic", false).toBool());
    f.setFamilies({bag.value("FontName", QStringLiteral("宋体")).toString()});
    // A size that isn't positive is skipped, which keeps the size from the Font entry or the
    // ambient font.
    if (const double size = bag.value("FontSize", 9.0).toDouble(); size > 0) f.setPointSizeF(size);
    f.setStrikeOut(bag.value("FontStrikethru", false).toBool());
    f.setUnderline(bag.value("FontUnderline", false).toBool());
    // Set once, after all parts are gathered, so the inner box inherits one finished font.
    setFont(f);
    text1_->setReadOnly(bag.value("Locked", false).toBool());
    // A password box never takes its text from a bag.
    const QString passwordChar = bag.value("PasswordChar", QString()).toString();
    text1_->setText(passwordChar.isEmpty() ? bag.value("Text", QString()).toString() : QString());
    // A value the inner box refuses ends the reading.
    if (!applyAlignment(bag.value("Alignment", 0).toInt())) return;
    if (!applyPasswordChar(passwordChar)) return;
    text1_->setLayoutDirection(bag.value("RightToLeft", false).toBool() ? Qt::RightToLeft : Qt::LeftToRight);
}

// Writes values equal to their default too, under the keys that ReadProperties looks up. Colours
// go out unresolved, so system colours survive a round trip.
QVariantMap Ctltext::WriteProperties() const {
    QVariantMap bag;
    bag.insert(QStringLiteral("BackColor"), backColor_);
    bag.insert(QStringLiteral("ForeColor"), foreColor_);
    bag.insert(QStringLiteral("Enabled"), Enabled());
    bag.insert(QStringLiteral("Font"), Font());
    bag.insert(QStringLiteral("BorderColor"), borderColor_);
    bag.insert(QStringLiteral("BorderStyle"), borderStyle_);
    bag.insert(QStringLiteral("FontBold"), FontBold());
    bag.insert(QStringLiteral("FontItalic"), FontItalic());
    bag.insert(QStringLiteral("FontName"), FontName());
    bag.insert(QStringLiteral("FontSize"), FontSize());
    bag.insert(QStringLiteral("FontStrikethru"), FontStrikethru());
    bag.insert(QStringLiteral("FontUnderline"), FontUnderline());
    bag.insert(QStringLiteral("Locked"), Locked());
    // A password is never stored in the clear.
    if (passwordChar_.isEmpty()) bag.insert(QStringLiteral("Text"), Text());
    bag.insert(QStringLiteral("Alignment"), Alignment());
    bag.insert(QStringLiteral("PasswordChar"), passwordChar_);
    bag.insert(QStringLiteral("RightToLeft"), RightToLeft());
    return bag;
}

QSize Ctltext::sizeHint() const { return text1_->sizeHint() + QSize(2, 2); }
QSize Ctltext::minimumSizeHint() const { return text1_->minimumSizeHint() + QSize(2, 2); }

void Ctltext::paintEvent(QPaintEvent*) {
    QPainter p(this);
    CtltextFrame::paint(p, size(), borderStyle_, borderColor_, palette());
}

// Must use the same inner rectangle as the constructor and the border updates, or the repainted
// ring and the box would no longer meet.
void Ctltext::resizeEvent(QResizeEvent*) { text1_->setGeometry(CtltextFrame::innerRect(size())); }

void Ctltext::changeEvent(QEvent* event) {
    switch (event->type()) {
    // applyColors changes the inner box's palette and not this control's, so it doesn't trigger
    // this event again.
    case QEvent::PaletteChange: applyColors(); break;
    // Catches fonts set directly on the widget as well as those inherited from a parent. During
    // applyFont the notification is silenced.
    case QEvent::FontChange: notify("Font"); break;
    case QEvent::EnabledChange: notify("Enabled"); break;
    default: break;
    }
    QWidget::changeEvent(event);
}

// System colours resolve against the control's palette, so they follow the desktop's.
void Ctltext::applyColors() {
    const QPalette base = palette();
    // Starting from the box's current palette keeps the roles that aren't set here.
    QPalette pal = text1_->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, resolveColor(backColor_, base));
    // The Disabled group is left out on purpose of the loop, so a disabled box keeps its palette's
    // disabled text colour instead of ForeColor.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::Text, resolveColor(foreColor_, base));
    text1_->setPalette(pal);
}

void Ctltext::applyFont(const QFont& font, const char* name) {
    {
        const bool wasQuiet = quiet_;
        // setFont makes changeEvent report "Font" at once. Silencing that leaves one notification
        // with the specific name, so setFontBold announces just "FontBold".
        quiet_ = true;
        setFont(font);
        quiet_ = wasQuiet;
    }
    notify(name);
}

bool Ctltext::applyAlignment(int alignment) {
    static constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    // The range check guards the table lookup below: 0 is left, 1 right and 2 centre, the same
    // numbers Alignment() returns.
    if (alignment < 0 || alignment > 2) return false;
    text1_->setAlignment(kAlign[alignment] | Qt::AlignVCenter);
    return true;
}

bool Ctltext::applyPasswordChar(const QString& ch) {
    // The size counts UTF-16 units, so a character outside the basic plane, such as an emoji, has
    // size 2 and is refused. The earlier setting then stays.
    if (ch.size() > 1) return false;
    passwordChar_ = ch;
    if (ch.isEmpty()) {
        text1_->setEchoMode(QLineEdit::Normal);
    } else {
        // The style needs the new character before the event below is sent, because the box
        // queries it while handling that event.
        style_->setPasswordChar(ch.at(0));
        // The box reads its password character from its style on a style change.
        QEvent styleChange(QEvent::StyleChange);
        QCoreApplication::sendEvent(text1_, &styleChange);
        text1_->setEchoMode(QLineEdit::Password);
    }
    text1_->update();
    return true;
}

void Ctltext::notify(const char* name) {
    // The one place where propertyChanged is emitted, so setting quiet_ is enough to silence every
    // setter.
    if (!quiet_) emit propertyChanged(QString::fromLatin1(name));
}

QFont Ctltext::ambientFont() const {
    // The font the control would have without one of its own. Using its current font instead would
    // let an earlier setting leak into a newly read bag.
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

}  // namespace tessarin
