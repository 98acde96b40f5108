#include "MainSkin.h"

#include <QPixmap>
#include <QWidget>

#include "Chrome.h"
#include "CommandPictures.h"
#include "Mmain.h"
#include "component/ComponentHost.h"
#include "drawpanel/DrawPanel.h"

namespace mainwindow {

using namespace foundation;

namespace {
struct IconDef {
    const char* caption;
    const char* command;
};

// The menu icons by caption; the order is the image list's, which the prefix match relies on.
const IconDef kIcons[] = {
    {"新建报告", "new"},            {"图文报告", "pictureReport"},   {"查看报告", "view"},
    {"删除报告", "delete"},         {"打印报告", "print"},           {"图像接收...", "receiveImages"},
    {"修改报告", "modify"},         {"删除图像", "deleteImages"},    {"浏览图像", "browseImages"},
    {"申请医师设置", "physicians"}, {"科室设置", "departments"},     {"支架类型设置", "stents"},
    {"用户设置", "users"},          {"造影血管设置", "vessels"},     {"部位分类设置", "classifications"},
    {"模板管理", "templates"},      {"导管类型设置", "catheters"},   {"词库维护", "terms"},
    {"密码设置", "password"},       {"查询报告", "query"},           {"统计报告", "statistics"},
    {"备份数据", "backup"},         {"还原数据", "restore"},         {"关于本软件", "about"},
    {"主题帮助", "help"},           {"退出", "quit"},                {"皮肤选择", "skin"},
    {"重新登录", "relogin"},        {"打印选项设置", "printSettings"}, {"复制报告", "copy"},
};
}  // namespace

const QStringList& iconCaptions() {
    static const QStringList list = [] {
        QStringList l;
        for (const IconDef& d : kIcons) l << QString::fromUtf8(d.caption);
        return l;
    }();
    return list;
}

QImage commandIcon(const QString& caption, int size) {
    for (const IconDef& d : kIcons)
        if (caption == QString::fromUtf8(d.caption)) return commandPicture(QString::fromLatin1(d.command), size);
    return {};
}

QVariantList menuImageList() {
    QVariantList list;
    for (const QString& caption : iconCaptions())
        list << QVariantMap{{QStringLiteral("Tag"), caption},
                            {QStringLiteral("Image"), QPixmap::fromImage(commandIcon(caption, 16))}};
    return list;
}

void applyMenuBarColors(QObject* corvella) {
    if (!corvella) return;
    const std::pair<const char*, PaletteSlot> order[] = {
        {"ColorLeft", MenuIconColor},          {"ColorRight", MenuTextBackColor},
        {"ColorRightSel", MenuSelectedColor},  {"ColorFore", ButtonCaptionColor},
        {"ColorForeSel", ButtonHotCaptionColor}, {"MenuBarcolA", GradientColorB},
        {"MenuBarcolB", GradientColorA},       {"MenuLineCol", GradientColorA},
        {"BorderColor", MenuSelectedBorder},
    };
    for (const auto& [property, slot] : order)
        component::setProperty(corvella, QString::fromLatin1(property), static_cast<int>(SkinPalette[slot]));
}

void drawToolbarRule(drawpanel::DrawPanel& pictool) { DrawToolLine(pictool, ToolLineEdge::Top); }

void drawListConsole(drawpanel::DrawPanel& picgl) {
    TitleBandOptions o;
    o.bottomEdge = false;
    o.whiteBackFirst = true;
    o.extraRuleRow = 200;
    DrawGradientTitle(picgl, QStringLiteral("列表控制台"), o);
}

void fitListConsole(drawpanel::DrawPanel& picgl, QWidget* picglline) {
    DrawSideEdges(picgl);
    if (picglline) picglline->setGeometry(0, picgl.ScaleHeight() - 1, picgl.ScaleWidth(), 1);
}

void setLineColor(QWidget* line) {
    if (!line) return;
    QPalette lp = line->palette();
    lp.setColor(QPalette::Window, colorOf(SkinPalette[FrameColor]));
    line->setPalette(lp);
    line->setAutoFillBackground(true);
}

QString skinItemName(int skin) {
    switch (skin) {
    case 1: return QStringLiteral("金属");
    case 2: return QStringLiteral("海洋");
    case 3: return QStringLiteral("秋实");
    default: return {};
    }
}

}  // namespace mainwindow
