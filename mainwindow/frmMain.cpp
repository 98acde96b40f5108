#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>

#include "Chrome.h"
#include "CommandRights.h"
#include "FrmQZ.h"
#include "Frmfind.h"
#include "ImageCommands.h"
#include "ImageWorklist.h"
#include "MainCommands.h"
#include "MainSkin.h"
#include "Maintenance.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "Modini.h"
#include "PictureSlots.h"
#include "ProgramFolder.h"
#include "QueryForms.h"
#include "ReportCommands.h"
#include "ReportLoader.h"
#include "Frmbgxm.h"
#include "Frmprintset.h"
#include "ReportPrinting.h"
#include "DataRecord.h"
#include "RefdataForms.h"
#include "TemplateExchange.h"
#include "ReportWorklist.h"
#include "SkinSchemes.h"
#include "component/ComponentHost.h"
#include "dialogs/MessageBox.h"
#include "dialogs/StandardDialogs.h"
#include "drawpanel/DrawPanel.h"
#include "grid/FlexGrid.h"
#include "login.h"
#include "winmsg/WindowMessages.h"

namespace mainwindow {

using namespace foundation;

namespace {
QPointer<frmMain>& current() {
    static QPointer<frmMain> w;
    return w;
}
QPointer<QObject>& sharedSkin() {
    static QPointer<QObject> s;
    return s;
}
QString& messageTitle() {
    static QString t = QStringLiteral("Vastrel");
    return t;
}

const int kToolbarHeight = grid::twipsToPixels(1000);
const int kConsoleWidth = grid::twipsToPixels(2445);
const int kStatusHeight = grid::twipsToPixels(375);
const int kMinOuterWidth = grid::twipsToPixels(5600);
const int kMinOuterHeight = grid::twipsToPixels(4000);

QColor paletteColor(PaletteSlot slot) { return colorOf(SkinPalette[slot]); }

// A control by ProgID; a library that cannot be loaded leaves a plain place holder.
QWidget* createControl(const QString& progId, QWidget* parent, const QString& name) {
    QWidget* w = component::ComponentHost::createControl(progId, parent);
    if (!w) w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

// Lets a command key of the window reach its command even where the focused control
// has a use for the key (the date picker's Del, Ctrl+A, Ctrl+U, Ctrl+E …).
class CommandKeyFilter : public QObject {
public:
    CommandKeyFilter(QMainWindow* window, const QHash<QString, QAction*>& items)
        : QObject(window), window_(window), items_(items) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::ShortcutOverride || !isCommandKey(watched, *static_cast<QKeyEvent*>(e))) return false;
        e->ignore();  // not the control's: the window's shortcut runs
        return true;
    }

private:
    bool isCommandKey(QObject* receiver, const QKeyEvent& key) const {
        const auto* w = qobject_cast<const QWidget*>(receiver);
        if (!w || w->window() != window_) return false;
        const QKeySequence pressed(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
        for (const QAction* a : items_)
            if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) return true;
        return false;
    }

    QMainWindow* window_;
    const QHash<QString, QAction*>& items_;
};

void styleListButton(QWidget* b, bool selected, std::int32_t colour) {
    const int border = selected ? 1 : 0;
    for (const char* p : {"BorderStyleDown", "BorderStyleMove", "BorderStyleOut"})
        component::setProperty(b, QString::fromLatin1(p), border);
    for (const char* p : {"ColorTnormal", "ColorPnormal", "ColorTdown", "ColorTmove", "ColorPdown", "ColorPmove"})
        component::setProperty(b, QString::fromLatin1(p), static_cast<int>(colour));
}
}  // namespace

frmMain* frmMain::instance() { return current(); }
QObject* frmMain::SharedSkinForm() { return sharedSkin(); }
void frmMain::setMessageWindowTitle(const QString& title) { messageTitle() = title; }

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Vastrel"));
    setAttribute(Qt::WA_DeleteOnClose);
    current() = this;
    // A list mode the settings do not know shows the report list.
    if (ListMode != 1 && ListMode != 2) ListMode = 1;

    handlers_ = {
        {QStringLiteral("新建报告_Click"), [this](const QString&) { 新建报告_Click(); }},
        {QStringLiteral("查看报告_Click"), [this](const QString&) { 查看报告_Click(); }},
        {QStringLiteral("修改报告_Click"), [this](const QString&) { 修改报告_Click(); }},
        {QStringLiteral("删除报告_Click"), [this](const QString&) { 删除报告_Click(); }},
        {QStringLiteral("复制报告_Click"), [this](const QString&) { 复制报告_Click(); }},
        {QStringLiteral("打印报告_Click"), [this](const QString&) { 打印报告_Click(); }},
        {QStringLiteral("查询报告_Click"), [this](const QString&) { 查询报告_Click(); }},
        {QStringLiteral("统计报告_Click"), [this](const QString&) { 统计报告_Click(); }},
        {QStringLiteral("主题帮助_Click"), [this](const QString&) { 主题帮助_Click(); }},
        {QStringLiteral("打印纸张设置_Click"), [this](const QString&) { 打印纸张设置_Click(); }},
        {QStringLiteral("模板管理_Click"), [this](const QString&) { 模板管理_Click(); }},
        {QStringLiteral("buttnPicview_Click"), [this](const QString&) { buttnPicview_Click(); }},
        {QStringLiteral("DeleteStudyImages"), [this](const QString&) { DeleteStudyImages(); }},
        {QStringLiteral("buttnPicreport_Click"), [this](const QString&) { buttnPicreport_Click(); }},
        {QStringLiteral("StartReceiver"), [this](const QString&) { StartReceiver(); }},
        {QStringLiteral("BackupDatabase"), [this](const QString&) { BackupDatabase(); }},
        {QStringLiteral("RestoreDatabase"), [this](const QString&) { RestoreDatabase(); }},
        {QStringLiteral("ClearAllReports"), [this](const QString&) { ClearAllReports(); }},
        {QStringLiteral("Relogin"), [this](const QString&) { Relogin(); }},
        {QStringLiteral("ExitProgram"), [this](const QString&) { ExitProgram(); }},
        {QStringLiteral("SetSkin"), [this](const QString& a) { SetSkin(a.toInt()); }},
        {QStringLiteral("OpenForm"), [this](const QString& a) { OpenForm(a); }},
        {QStringLiteral("BtnList1_Click"), [this](const QString&) { BtnList1_Click(); }},
        {QStringLiteral("BtnList2_Click"), [this](const QString&) { BtnList2_Click(); }},
    };

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    setCentralWidget(client_);
    client_->installEventFilter(this);
    qApp->installEventFilter(new CommandKeyFilter(this, items_));

    buildMenus();
    buildToolbar();
    buildListConsole();
    grid_ = new grid::FlexGrid(client_);
    grid_->setObjectName(QStringLiteral("MSHFlexGrid1"));
    connect(grid_, &grid::FlexGrid::MouseUp, this, &frmMain::MSHFlexGrid1_MouseUp);
    buildStatusBar();
    corvella_ = component::ComponentHost::createControl(QStringLiteral("Corvella.ucCorvella"), this);
    if (corvella_) {
        corvella_->setObjectName(QStringLiteral("ucCorvella1"));
        corvella_->hide();
    }

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, &frmMain::Timer1_Timer);

    // Load, in order.
    dialogs::maximizeWithNormalSize(this);
    LoadHotkey();
    ApplySkin();
    ApplyRights();
    convertMenu();
    tickSkinItem();
    labUser_->setText(QStringLiteral("用户: ") + CurrentUserName);
    picker_->setDate(QDate::currentDate());
    connect(picker_, &QDateEdit::dateChanged, this, &frmMain::DTPicker1_Change);
    ShowCurrentList();
    editor::clearPictureSlotFlags();
    installEditorHooks();
    createGridSkin();
    // The editor's template commands open the manager with the window's grid skin, if it is still there.
    editor::DataRecord::hooks().loadTemplate = [](editor::DataRecord& d) {
        refdata::LoadTemplate(d, current() ? current()->formContext() : refdata::FormContext{});
    };
    editor::DataRecord::hooks().saveAsTemplate = [](editor::DataRecord& d) {
        refdata::SaveAsTemplate(d, current() ? current()->formContext() : refdata::FormContext{});
    };
    layoutClient();
}

frmMain::~frmMain() { Unload(); }

void frmMain::buildMenus() {
    for (const MenuDef& m : mainMenus()) {
        const QString caption = QString::fromUtf8(m.caption);
        QMenu* menu = m.popup ? new QMenu(caption, this) : menuBar()->addMenu(caption);
        menu->setObjectName(QString::fromUtf8(m.name));
        menus_.insert(menu->objectName(), menu);
    }
    for (const MenuItemDef& it : mainMenuItems()) {
        QMenu* parent = menus_.value(QString::fromUtf8(it.menu));
        if (!it.name) {
            parent->addSeparator();
            continue;
        }
        const QString name = QString::fromUtf8(it.name);
        const QString caption = QString::fromUtf8(it.caption);
        if (!it.handler) {  // a submenu
            QMenu* sub = parent->addMenu(caption);
            sub->setObjectName(name);
            sub->menuAction()->setObjectName(name);
            menus_.insert(name, sub);
            items_.insert(name, sub->menuAction());
            continue;
        }
        QAction* a = parent->addAction(caption);
        a->setObjectName(name);
        if (it.shortcut && *it.shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(it.shortcut)));
        if (QString::fromUtf8(it.handler) == QLatin1String("SetSkin")) a->setCheckable(true);
        items_.insert(name, a);
        route(a, QString::fromUtf8(it.handler), QString::fromUtf8(it.argument));
    }
}

void frmMain::buildToolbar() {
    pictool_ = new drawpanel::DrawPanel(client_);
    pictool_->setObjectName(QStringLiteral("Pictool"));
    connect(pictool_, &drawpanel::DrawPanel::Resize, this, [this] { drawToolbarRule(*pictool_); });
    const int bw = 66, bh = kToolbarHeight - 8;
    int x = 6;
    int separators = 0;
    for (const ButtonDef& b : toolbarButtons()) {
        const QString name = QString::fromLatin1(b.name);
        // Separators before the query group and before the image group.
        if (name == QLatin1String("ButtnFind") || name == QLatin1String("buttnPicview")) {
            auto* line = new QWidget(pictool_);
            line->setObjectName(QStringLiteral("Linetool%1").arg(++separators));
            line->setGeometry(x + 3, 6, 1, bh - 4);
            line->setAutoFillBackground(true);
            x += 8;
        }
        QWidget* w = createControl(QStringLiteral("BrisselOCX.Brissel"), pictool_, name);
        component::setProperty(w, QStringLiteral("Caption"), QString::fromUtf8(b.caption));
        component::setProperty(w, QStringLiteral("Style"), 1);  // picture above the caption
        component::setProperty(w, QStringLiteral("Persent"), 70);
        component::setProperty(w, QStringLiteral("Image"), QPixmap::fromImage(commandIcon(QString::fromUtf8(b.caption), 32)));
        w->setGeometry(x, 4, bw, bh);
        x += bw + 2;
        buttons_.insert(name, w);
        route(w, QString::fromUtf8(b.handler), QString());
    }
}

void frmMain::buildListConsole() {
    picgl_ = new drawpanel::DrawPanel(client_);
    picgl_->setObjectName(QStringLiteral("Picgl"));
    picgl_->setFont(QFont(QStringLiteral("宋体"), 9));
    picgl_->resize(kConsoleWidth, 400);
    picglline_ = new QWidget(picgl_);
    picglline_->setObjectName(QStringLiteral("Picglline"));
    connect(picgl_, &drawpanel::DrawPanel::Resize, this, [this] { fitListConsole(*picgl_, picglline_); });
    auto* label = new QLabel(QStringLiteral("日期："), picgl_);
    label->setObjectName(QStringLiteral("Label1"));
    label->setGeometry(8, 32, 44, 20);
    picker_ = new QDateEdit(picgl_);
    picker_->setObjectName(QStringLiteral("DTPicker1"));
    picker_->setCalendarPopup(true);
    picker_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker_->setGeometry(52, 30, kConsoleWidth - 60, 22);
    int y = 62;
    for (const ButtonDef& b : listButtons()) {
        const QString name = QString::fromLatin1(b.name);
        QWidget* w = createControl(QStringLiteral("BrisselOCX.Brissel"), picgl_, name);
        component::setProperty(w, QStringLiteral("Caption"), QString::fromUtf8(b.caption));
        w->setGeometry(8, y, kConsoleWidth - 16, 28);
        y += 34;
        buttons_.insert(name, w);
        route(w, QString::fromUtf8(b.handler), QString());
    }
    auto* image = new QLabel(picgl_);
    image->setObjectName(QStringLiteral("Image3"));
    image->setGeometry(8, 208, kConsoleWidth - 16, 60);
}

void frmMain::buildStatusBar() {
    statusBar_ = new drawpanel::DrawPanel(client_);
    statusBar_->setObjectName(QStringLiteral("PicStatusBar"));
    statusBar_->resize(800, kStatusHeight);
    connect(statusBar_, &drawpanel::DrawPanel::Resize, this, [this] { PaintStatusBar(*statusBar_); });
    labUser_ = new QLabel(statusBar_);
    labUser_->setObjectName(QStringLiteral("LabUser"));
    labUser_->setGeometry(24, 4, 300, kStatusHeight - 8);
}

void frmMain::route(QObject* sender, const QString& handler, const QString& argument) {
    sender->setProperty("handler", handler);
    sender->setProperty("argument", argument);
    if (auto* a = qobject_cast<QAction*>(sender)) {
        connect(a, &QAction::triggered, this, [this, handler, argument] { run(handler, argument); });
        return;
    }
    component::connectEvent(sender, QStringLiteral("Click"), this,
                            [this, handler, argument](QVariantList&) { run(handler, argument); });
}

void frmMain::run(const QString& handler, const QString& argument) {
    if (const auto it = handlers_.constFind(handler); it != handlers_.constEnd()) (*it)(argument);
}

void frmMain::setControlEnabled(const QString& name, bool enabled) {
    if (QAction* a = items_.value(name)) a->setEnabled(enabled);
    if (QWidget* b = buttons_.value(name)) component::setProperty(b, QStringLiteral("Enabled"), enabled);
}

// Colours of the window, toolbar, buttons and lines; enabling by list mode and rights 0, 1 and 3.
void frmMain::ApplySkin() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, paletteColor(ToolbarBackColor));
    setPalette(pal);
    setAutoFillBackground(true);
    pictool_->setBackColor(paletteColor(ToolbarBackColor));
    drawToolbarRule(*pictool_);
    drawListConsole(*picgl_);
    setLineColor(picglline_);
    PaintStatusBar(*statusBar_);
    for (int i = 1; i <= 2; ++i) {
        if (QWidget* line = pictool_->findChild<QWidget*>(QStringLiteral("Linetool%1").arg(i))) {
            QPalette lp = line->palette();
            lp.setColor(QPalette::Window, paletteColor(FrameColor));
            line->setPalette(lp);
        }
    }
    for (const char* name : {"ButtnNew", "ButtnDel", "ButtnFind", "ButtnGraph", "ButtnPrint", "buttnview", "buttnfix",
                             "buttnPicview", "ButtnPicDel", "buttnPicreport"})
        applyToolbarButtonScheme(buttons_.value(QString::fromLatin1(name)));
    applyMenuBarColors(corvella_);

    disableRefused([](const QString& name) {
        return switchedByListMode(name) || name == QStringLiteral("打印纸张设置");
    });

    for (const char* name : {"BtnList1", "BtnList2"})
        component::setProperty(buttons_.value(QString::fromLatin1(name)), QStringLiteral("bordercolor"),
                               static_cast<int>(SkinPalette[FrameColor]));
    styleListButtons();
    update();
}

// Rights 4 to 7; like ApplySkin it only disables.
void frmMain::ApplyRights() {
    disableRefused([](const QString& name) {
        return !switchedByListMode(name) && name != QStringLiteral("打印纸张设置");
    });
}

// Disables the controls picked whose handler this build lacks or that the rules refuse.
void frmMain::disableRefused(const std::function<bool(const QString&)>& picks) {
    auto check = [&](QObject* control) {
        const QString name = control->objectName();
        const QVariant handler = control->property("handler");
        if (!handler.isValid() || !picks(name)) return;
        if (!handlerAvailable(handler.toString(), control->property("argument").toString()) ||
            !commandAllowed(name, ListMode, UserRights))
            setControlEnabled(name, false);
    };
    for (QAction* a : std::as_const(items_)) check(a);
    for (QWidget* b : std::as_const(buttons_)) check(b);
}

// A list switch: the report and image groups follow the new mode and the rights.
void frmMain::applyListModeEnabling() {
    auto apply = [this](QObject* control) {
        const QString name = control->objectName();
        if (!switchedByListMode(name)) return;
        setControlEnabled(name, handlerAvailable(control->property("handler").toString(),
                                                 control->property("argument").toString()) &&
                                    commandAllowed(name, ListMode, UserRights));
    };
    for (QAction* a : std::as_const(items_)) apply(a);
    for (QWidget* b : std::as_const(buttons_)) apply(b);
}

void frmMain::styleListButtons() {
    const std::int32_t selected = SkinPalette[SelectedButtonColor];
    styleListButton(buttons_.value(QStringLiteral("BtnList1")), ListMode == 1, ListMode == 1 ? selected : kWhite);
    styleListButton(buttons_.value(QStringLiteral("BtnList2")), ListMode == 2, ListMode == 2 ? selected : kWhite);
}

void frmMain::tickSkinItem() {
    if (SkinId < 1 || SkinId > 3) return;
    items_.value(QStringLiteral("金属"))->setChecked(SkinId == 1);
    items_.value(QStringLiteral("海洋"))->setChecked(SkinId == 2);
    items_.value(QStringLiteral("秋实"))->setChecked(SkinId == 3);
}

void frmMain::createGridSkin() {
    QObject* skin = component::ComponentHost::create(QStringLiteral("Grelmont.SkinForm"));
    if (!skin) return;  // no grid skin: the grid keeps its own look
    skin->setParent(this);
    skinForm_ = skin;
    sharedSkin() = skin;
    component::setProperty(skin, QStringLiteral("ColF"), static_cast<int>(SkinPalette[FrameColor]));
    component::setProperty(skin, QStringLiteral("ColjbA"), static_cast<int>(SkinPalette[GradientColorA]));
    component::setProperty(skin, QStringLiteral("ColjbB"), static_cast<int>(SkinPalette[GradientColorB]));
    component::setProperty(skin, QStringLiteral("Appearance"), false);
    component::invoke(skin, QStringLiteral("LoadGrelmont"), {QVariant::fromValue(static_cast<QObject*>(this))});
}

void frmMain::ShowCurrentList() {
    if (ListMode == 2)
        ShowImageList(*grid_, studiesOfDay(picker_->date()));
    else if (ListMode == 1)
        ShowReportList(*grid_, reportsOfDay(picker_->date()));
}

void frmMain::layoutClient() {
    const int w = client_->width(), h = client_->height();
    pictool_->setGeometry(0, 0, w, kToolbarHeight);
    statusBar_->setGeometry(0, h - kStatusHeight, w, kStatusHeight);
    // A very small or minimised window leaves the list where it was.
    if (frameGeometry().width() <= kMinOuterWidth || frameGeometry().height() <= kMinOuterHeight) return;
    const int gridHeight = h - kToolbarHeight - kStatusHeight;
    picgl_->setGeometry(0, kToolbarHeight, kConsoleWidth, gridHeight);
    grid_->setGeometry(kConsoleWidth, kToolbarHeight, w - kConsoleWidth, gridHeight);
}

bool frmMain::eventFilter(QObject* watched, QEvent* e) {
    if (watched == client_ && e->type() == QEvent::Resize) layoutClient();
    return QMainWindow::eventFilter(watched, e);
}

void frmMain::closeEvent(QCloseEvent* e) {
    Unload();
    e->accept();
}

// Unload, in order: grid skin, menu, connection, message hook. Never cancelled.
void frmMain::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    if (skinForm_)
        component::invoke(skinForm_, QStringLiteral("UnLoadGrelmont"), {QVariant::fromValue(static_cast<QObject*>(this))});
    if (corvella_) component::invoke(corvella_, QStringLiteral("UnloadMenu"));
    timer_->stop();
    CloseConnection();
    UnloadHotkey();
    if (current() == this) current() = nullptr;
}

void frmMain::LoadHotkey() {
    if (hook_) return;
    hook_ = new winmsg::MessageWindow(messageTitle(), this);
    connect(hook_, &winmsg::MessageWindow::messageReceived, this, &frmMain::MainWndProc);
}

void frmMain::UnloadHotkey() {
    delete hook_;
    hook_ = nullptr;
}

void frmMain::MainWndProc(unsigned message, qint64 wParam, qint64) {
    if (message != winmsg::WM_NEW_STUDY) return;
    if (PendingStudyIds().onNewStudy(wParam, ListMode)) {
        timer_->stop();
        timer_->start();
    }
}

void frmMain::Timer1_Timer() {
    if (!PendingStudyIds().tick(*grid_, ListMode)) timer_->stop();
}

void frmMain::DTPicker1_Change() { ShowCurrentList(); }

void frmMain::MSHFlexGrid1_MouseUp(int button, int, double x, double y) {
    // One whole row: the one where the mouse was released.
    if (grid_->Row() != grid_->RowSel()) {
        grid_->setRow(grid_->RowSel());
        grid_->setColSel(grid_->Cols() - 1);
    }
    constexpr int kRightButton = 2;
    if (button != kRightButton || hasEmptyMark(*grid_) || grid_->Row() == 0) return;
    QMenu* popup = menus_.value(ListMode == 2 ? QStringLiteral("PopmenuPic") : QStringLiteral("popupmenut"));
    const QPoint at(grid::twipsToPixels(static_cast<int>(x)), grid::twipsToPixels(static_cast<int>(y)));
    popup->popup(grid_->mapToGlobal(at));
}

void frmMain::BtnList1_Click() {
    if (ListMode == 1) return;
    ListMode = 1;
    WriteIni(QStringLiteral("system"), QStringLiteral("listindex"), QStringLiteral("1"), settingsFile());
    styleListButtons();
    applyListModeEnabling();
    ShowReportList(*grid_, reportsOfDay(picker_->date()));
}

void frmMain::BtnList2_Click() {
    if (ListMode == 2) return;
    ListMode = 2;
    WriteIni(QStringLiteral("system"), QStringLiteral("listindex"), QStringLiteral("2"), settingsFile());
    styleListButtons();
    applyListModeEnabling();
    ShowImageList(*grid_, studiesOfDay(picker_->date()));
}

void frmMain::Relogin() {
    close();
    if (const auto failure = OpenConnection()) {
        dialogs::messageBox(QString::number(failure->errorNumber()) + QStringLiteral(": ") + failure->errorText(),
                            dialogs::Icon::Critical, dialogs::Buttons::Ok);
        return;
    }
    (new login)->show();
}

void frmMain::ExitProgram() { close(); }

// The commands below without a body wait for their forms (print settings, reference
// data, maintenance); their controls stay disabled until those forms exist.
// Every command first passes its gate: the list it works in (silently) and its rights.
bool frmMain::commandOpen(const QString& handler, const QString& argument) const {
    const CommandGate gate = gateOfCommand(handler, argument);
    if (gate.list == ListGate::Reports && ListMode == 2) return false;
    if (gate.list == ListGate::Received && ListMode != 2) return false;
    return checkCommandRight(handler, argument);
}

void frmMain::新建报告_Click() {
    if (commandOpen(QStringLiteral("新建报告_Click"))) NewReportCommand(*grid_, *picker_);
}
void frmMain::查看报告_Click() {
    if (commandOpen(QStringLiteral("查看报告_Click"))) OpenReportCommand(*grid_, editor::OpenProfile::View);
}
void frmMain::修改报告_Click() {
    if (commandOpen(QStringLiteral("修改报告_Click"))) OpenReportCommand(*grid_, editor::OpenProfile::Modify);
}
void frmMain::删除报告_Click() {
    if (commandOpen(QStringLiteral("删除报告_Click"))) DeleteReportCommand(*grid_);
}
void frmMain::复制报告_Click() {
    if (commandOpen(QStringLiteral("复制报告_Click"))) OpenReportCommand(*grid_, editor::OpenProfile::Copy);
}
void frmMain::打印报告_Click() {
    if (!commandOpen(QStringLiteral("打印报告_Click"))) return;
    printing::PrintFromReportList(hasEmptyMark(*grid_), grid_->TextMatrix(grid_->Row(), ReportColId));
}
void frmMain::查询报告_Click() {
    if (!commandOpen(QStringLiteral("查询报告_Click"))) return;
    query::Frmfind form(SharedSkinForm());
    form.Form_Load();
    dialogs::maximizeWithNormalSize(&form);
    dialogs::runModalWindow(&form);
}
void frmMain::统计报告_Click() {
    if (!commandOpen(QStringLiteral("统计报告_Click"))) return;
    query::FrmQZ form;
    form.Form_Load();
    dialogs::maximizeWithNormalSize(&form);
    dialogs::runModalWindow(&form);
}
void frmMain::主题帮助_Click() { OpenHelp(); }
void frmMain::打印纸张设置_Click() {
    if (commandOpen(QStringLiteral("打印纸张设置_Click"))) printing::OpenPrintSettingsFromMenu(this);
}
void frmMain::模板管理_Click() {
    if (commandOpen(QStringLiteral("模板管理_Click"))) refdata::openForm(QStringLiteral("FrmMBmanager"), formContext());
}
void frmMain::buttnPicview_Click() {
    if (commandOpen(QStringLiteral("buttnPicview_Click"))) BrowseStudyCommand(*grid_);
}
void frmMain::DeleteStudyImages() {
    if (commandOpen(QStringLiteral("DeleteStudyImages"))) DeleteStudyCommand(*grid_);
}
void frmMain::buttnPicreport_Click() {
    if (commandOpen(QStringLiteral("buttnPicreport_Click"))) ReportFromStudyCommand(*grid_);
}
void frmMain::StartReceiver() { mainwindow::StartReceiver(); }
void frmMain::BackupDatabase() {
    if (commandOpen(QStringLiteral("BackupDatabase"))) mainwindow::BackupDatabase();
}
void frmMain::RestoreDatabase() {
    if (commandOpen(QStringLiteral("RestoreDatabase")) && mainwindow::RestoreDatabase()) ShowCurrentList();
}
void frmMain::ClearAllReports() {
    if (commandOpen(QStringLiteral("ClearAllReports")) && mainwindow::ClearAllReports()) ShowCurrentList();
}
// Writes skinid, recolours the window and its grid skin, rebuilds the menu bar, moves the tick.
void frmMain::SetSkin(int skin) {
    WriteIni(QStringLiteral("system"), QStringLiteral("skinid"), QString::number(skin), settingsFile());
    SkinId = skin;
    SetSkinColors(skin);
    ApplySkin();
    if (skinForm_) {
        component::setProperty(skinForm_, QStringLiteral("ColF"), static_cast<int>(SkinPalette[FrameColor]));
        component::setProperty(skinForm_, QStringLiteral("ColjbA"), static_cast<int>(SkinPalette[GradientColorA]));
        component::setProperty(skinForm_, QStringLiteral("ColjbB"), static_cast<int>(SkinPalette[GradientColorB]));
    }
    grid_->update();
    for (QWidget* c : grid_->findChildren<QWidget*>()) c->update();
    if (corvella_) component::invoke(corvella_, QStringLiteral("UnloadMenu"));
    // The bar holds plain items again before it is converted anew.
    const QStringList top{QStringLiteral("报告"), QStringLiteral("图像"), QStringLiteral("设置"),
                          QStringLiteral("模板"), QStringLiteral("维护"), QStringLiteral("系统")};
    for (const QString& m : top) menus_.value(m)->menuAction()->setVisible(false);
    for (const QString& m : top) menus_.value(m)->menuAction()->setVisible(true);
    convertMenu();
    tickSkinItem();
}

// Hands the menu bar and the menu icons to ucCorvella1; the result is not looked at.
void frmMain::convertMenu() {
    if (!corvella_) return;
    component::invoke(corvella_, QStringLiteral("Convert"),
                      {QVariant::fromValue(static_cast<QObject*>(this)), menuImageList(), true});
}
void frmMain::OpenForm(const QString& form) {
    if (!commandOpen(QStringLiteral("OpenForm"), form)) return;
    if (form == QLatin1String("Frmbgxm")) return printing::ShowFrmbgxm(this, SharedSkinForm());
    refdata::openForm(form, formContext());
}

// The shared grid skin for the reference-data forms.
refdata::FormContext frmMain::formContext() const { return {skinForm_}; }

}  // namespace mainwindow
