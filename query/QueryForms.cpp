#include "QueryForms.h"

#include <QPixmap>
#include <QWidget>

#include "CommandPictures.h"
#include "component/ComponentHost.h"
#include "Mmain.h"
#include "dialogs/MessageBox.h"

namespace query {

QWidget* makeButton(QWidget* parent, const QString& name, const QString& caption, const QString& key,
                    const QString& tip, const QString& command) {
    QWidget* w = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), parent);
    if (!w) w = new QWidget(parent);  // a missing library leaves an empty place
    w->setObjectName(name);
    component::setProperty(w, QStringLiteral("Caption"), caption);
    if (!key.isEmpty()) component::setProperty(w, QStringLiteral("Keys"), key);
    if (!tip.isEmpty()) component::setProperty(w, QStringLiteral("TipText"), tip);
    if (!command.isEmpty()) {
        component::setProperty(w, QStringLiteral("Style"), 1);
        component::setProperty(w, QStringLiteral("Persent"), 70);
        foundation::setCommandPicture(w, command, 32);
    }
    return w;
}

void addToolbarButtons(QWidget* pictool, std::initializer_list<ToolButton> buttons, int height,
                       const std::function<void(const QString& name)>& handler) {
    int x = 6;
    for (const ToolButton& t : buttons) {
        QWidget* b = makeButton(pictool, QString::fromLatin1(t.name), QString::fromUtf8(t.caption),
                                QString::fromLatin1(t.key), QString::fromUtf8(t.tip), QString::fromUtf8(t.icon));
        b->setGeometry(x, 4, 66, height - 8);
        x += 68;
        const QString name = b->objectName();
        component::connectEvent(b, QStringLiteral("Click"), pictool, [handler, name](QVariantList&) { handler(name); });
    }
}

void applyDialogButtonColors(QWidget* b) {
    using namespace foundation;
    auto set = [b](const char* name, std::int32_t v) {
        component::setProperty(b, QString::fromLatin1(name), static_cast<int>(v));
    };
    set("bordercolor", SkinPalette[FrameColor]);
    set("ColorFnormal", SkinPalette[ButtonCaptionColor]);
    set("ColorFmove", SkinPalette[ButtonHotCaptionColor]);
    set("ColorFdown", SkinPalette[ButtonHotCaptionColor]);
    for (const char* n : {"ColorTnormal", "ColorPmove", "ColorPdown"}) set(n, SkinPalette[ButtonHotTextBackColor]);
    for (const char* n : {"ColorPnormal", "ColorTmove", "ColorTdown"}) set(n, SkinPalette[ButtonHotPictureBackColor]);
}

void attachGridSkin(QObject* skin, QObject* form) {
    if (skin) component::invoke(skin, QStringLiteral("LoadGrelmont"), {QVariant::fromValue(form)});
}

void detachGridSkin(QObject* skin, QObject* form) {
    if (skin) component::invoke(skin, QStringLiteral("UnLoadGrelmont"), {QVariant::fromValue(form)});
}

void notice(const QString& text) {
    dialogs::messageBox(text, dialogs::Icon::Information, dialogs::Buttons::Ok, QStringLiteral("提示"));
}

void failure(const QString& text, const QString& title) {
    dialogs::messageBox(text, dialogs::Icon::Critical, dialogs::Buttons::Ok, title);
}

}  // namespace query
