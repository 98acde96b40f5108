/*
 * Builds a small form for seven menu settings and moves their values between the inputs and one
 * selected control. The constructor creates the inputs, SelectionChanged loads them from the
 * control, and ApplyChanges checks the numbers and writes everything back. User edits pass through
 * one slot that emits Changed and leaves the control untouched until ApplyChanges is called. The
 * loading flag silences that slot while the code itself fills the inputs. A process-wide counter
 * tracks how many pages exist.
 */
#include "PropertyPagemenu.h"

#include <atomic>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "component/ComponentHost.h"
#include "component/PropertyPages.h"

namespace {
std::atomic<int> g_livePages{0};
// Both the fault check and the final parse in ApplyChanges use these bounds, so they work to the
// same range.
constexpr qint64 kInt16Min = -32768;
constexpr qint64 kInt16Max = 32767;
}  // namespace

PropertyPagemenu::PropertyPagemenu(QWidget* parent) : QWidget(parent) {
    ++g_livePages;
    setObjectName(QStringLiteral("PropertyPagemenu"));
    setWindowTitle(QStringLiteral("PropertyPagemenu"));
    setFixedSize(424, 264);

    // clicked fires for user action but not for setChecked, so loading a control does not trigger
    // it.
    auto check = [this](const char* name, const char* caption, int y) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), this);
        c->setObjectName(QString::fromLatin1(name));
        c->move(10, y);
        connect(c, &QCheckBox::clicked, this, &PropertyPagemenu::edited);
        return c;
    };
    chkMenuBarJB_ = check("chkMenuBarJB", "MenuBarJB(菜单栏渐变效果)", 8);
    chkMenuFlat_ = check("chkMenuFlat", "MenuFlat(菜单平面效果)", 32);
    chkSetFont_ = check("chkSetFont", "SetFont(是否把窗体的FONT属性应用于菜单文字)", 56);

    auto caption = [this](const char* name, const char* text, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QString::fromLatin1(name));
        l->move(10, y);
    };
    // The box accepts free text, and NoInsert stops Enter from adding that text to the entries.
    // Unlike clicked and textEdited, currentTextChanged also fires on changes made by code, which
    // makes the loading flag necessary.
    auto list = [this](const char* name, const QStringList& entries, int y) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        // Set before the signal is connected, so this placeholder text does not reach edited().
        c->setEditText(QStringLiteral("Combo1"));
        c->setGeometry(10, y, 230, 22);
        connect(c, &QComboBox::currentTextChanged, this, &PropertyPagemenu::edited);
        return c;
    };
    auto box = [this](const char* name, int y) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(10, y, 100, 22);
        connect(e, &QLineEdit::textEdited, this, &PropertyPagemenu::edited);
        return e;
    };
    caption("lblColSytleSel", "ColSytleSel:(高亮度显示被选中菜单的颜色填充样式)", 84);
    txtColSytleSel_ = list("txtColSytleSel", {}, 100);
    caption("lblBorderSytleSel", "BorderSytleSel:(高亮度显示被选中菜单的边框样式)", 128);
    txtBorderSytleSel_ = list("txtBorderSytleSel", {}, 144);
    caption("lblItemHeight", "ItemHeight:(菜单项的高度，一般要大于BitmapWidth)", 172);
    txtItemHeight_ = box("txtItemHeight", 188);
    caption("lblBitmapWidth", "BitmapWidth:(菜单图标的宽度，一般为16)", 216);
    txtBitmapWidth_ = box("txtBitmapWidth", 232);

    // The page is initialised: the two lists get their entries.
    loading_ = true;
    // Adding entries to an empty combo box selects the first one and changes its text, which calls
    // edited(); the loading flag keeps Changed from being emitted.
    txtBorderSytleSel_->addItems({QStringLiteral("0 - 无边框"), QStringLiteral("1 - FLAT边框"),
                                  QStringLiteral("2 - 3D凸边框"), QStringLiteral("3 - 3D凹边框"),
                                  QStringLiteral("4 - 3D凸边框+FLAT边框"), QStringLiteral("5 - 3D凹边框+FLAT边框")});
    txtColSytleSel_->addItems({QStringLiteral("0 - 直接填充"), QStringLiteral("1 - 左右渐变填充"),
                               QStringLiteral("2 - 上下渐变填充"), QStringLiteral("3 - 上下到中间渐变填充"),
                               QStringLiteral("4 - 左右到中间渐变填充")});
    loading_ = false;
}

PropertyPagemenu::~PropertyPagemenu() { --g_livePages; }

int PropertyPagemenu::liveInstances() { return g_livePages.load(); }

void PropertyPagemenu::edited() {
    if (!loading_) emit Changed();
}

void PropertyPagemenu::SelectionChanged(const QVariantList& objects) {
    // Only the first object is edited, even in a multiple selection. An empty list or a first
    // entry that is no QObject clears control_; the inputs then keep their old contents, and
    // ApplyChanges writes nothing.
    control_ = objects.isEmpty() ? nullptr : objects.first().value<QObject*>();
    if (!control_) return;
    loading_ = true;
    auto get = [this](const char* name) { return component::property(control_, QString::fromLatin1(name)); };
    chkMenuBarJB_->setChecked(get("MenuBarJB").toBool());
    chkMenuFlat_->setChecked(get("MenuFlat").toBool());
    chkSetFont_->setChecked(get("SetFont").toBool());
    // Showing a value can change the combo box's text and so call edited(), which is why loading_
    // stays true until all inputs are filled.
    component::showListValue(txtColSytleSel_, get("ColSytleSel").toInt());
    component::showListValue(txtBorderSytleSel_, get("BorderSytleSel").toInt());
    txtItemHeight_->setText(QString::number(get("ItemHeight").toInt()));
    txtBitmapWidth_->setText(QString::number(get("BitmapWidth").toInt()));
    loading_ = false;
}

QString PropertyPagemenu::ApplyChanges() {
    // control_ is a QPointer, so it also turns null when the control is destroyed while the page
    // is open. The empty result is then the same as after a successful write.
    if (!control_) return {};
    // Both boxes are checked before the first write, so a bad number leaves the control wholly
    // unchanged instead of half updated. ItemHeight comes first: if both are faulty, its message
    // is returned and its box gets the focus.
    for (auto [field, label] : {std::pair{txtItemHeight_, "ItemHeight"}, std::pair{txtBitmapWidth_, "BitmapWidth"}}) {
        const QString fault =
            component::numberFieldFault(field->text(), QString::fromLatin1(label), kInt16Min, kInt16Max);
        if (fault.isEmpty()) continue;
        field->setFocus();
        field->selectAll();
        return fault;
    }
    // The number writes below dereference the parse result without testing it. They rely on the
    // loop above having passed the same texts with the same bounds, so the check must stay ahead
    // of them.
    auto set = [this](const char* name, const QVariant& v) { component::setProperty(control_, QString::fromLatin1(name), v); };
    set("MenuBarJB", chkMenuBarJB_->isChecked());
    set("MenuFlat", chkMenuFlat_->isChecked());
    set("SetFont", chkSetFont_->isChecked());
    set("ColSytleSel", component::listValue(txtColSytleSel_));
    set("BorderSytleSel", component::listValue(txtBorderSytleSel_));
    set("ItemHeight", static_cast<int>(*component::wholeNumber(txtItemHeight_->text(), kInt16Min, kInt16Max)));
    set("BitmapWidth", static_cast<int>(*component::wholeNumber(txtBitmapWidth_->text(), kInt16Min, kInt16Max)));
    return {};
}
