#include "FrmMBmanager.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "Chrome.h"
#include "CommandPictures.h"
#include "Mmain.h"
#include "SkinSchemes.h"
#include "component/ComponentHost.h"
#include "drawpanel/DrawPanel.h"
#include "grid/FlexGrid.h"

namespace refdata {

using namespace foundation;

namespace {
// In the order the skin colours them.
const QVector<ToolButton> kToolButtons{
    {"ButtnNew", "新建模板", "N", nullptr, "new", 120},   {"ButtnUpdate", "修改模板", "F", nullptr, "modify", 1005},
    {"ButtnSave", "保存模板", "S", nullptr, "save", 2775}, {"ButtnDel", "删除模板", "D", nullptr, "delete", 1890},
    {"ButtnLoad", "载入模板", "L", nullptr, "loadTemplate", 4080}, {"ButtnQuit", "退 出", "Q", nullptr, "quit", 10800},
};

const QVector<ColumnSpec> kColumns{{QStringLiteral("模板编号"), 1500, Qt::AlignCenter},
                                   {QStringLiteral("模板的诊断意见"), 7050, Qt::AlignLeft | Qt::AlignVCenter}};

QRect place(int left, int top, int width, int height) { return {tw(left), tw(top), tw(width), tw(height)}; }

// A locked field shows its text in dark grey.
void showLockedText(QWidget* field) {
    QPalette p = field->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x40, 0x40, 0x40));
    field->setPalette(p);
}

// An entry counts as chosen while the combo's text is still that entry's.
int chosenIndex(const QComboBox* c) {
    const int i = c->currentIndex();
    return i >= 0 && c->itemText(i) == c->currentText() ? i : -1;
}

void showCombo(QComboBox* c, const QVector<KeyedEntry>& entries, int index, const QString& text) {
    bool same = c->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i) same = c->itemText(i) == entries[i].text;
    if (!same) {
        c->clear();
        for (const KeyedEntry& e : entries) c->addItem(e.text, e.id);
    }
    c->setCurrentIndex(index);
    c->setEditText(text);
}
}  // namespace

FrmMBmanager::FrmMBmanager(const FormContext& context, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      context_(context) {
    setObjectName(QStringLiteral("FrmMBmanager"));
    setWindowTitle(QStringLiteral("模板管理"));
    setFixedSize(tw(11850), tw(8550));
    buildUi();
}

FrmMBmanager::~FrmMBmanager() { Form_Unload(); }

void FrmMBmanager::buildUi() {
    pictool_ = new drawpanel::DrawPanel(this);
    pictool_->setObjectName(QStringLiteral("Pictool"));
    pictool_->setGeometry(0, 0, width(), tw(1020));
    buttons_ = makeToolbar(pictool_, kToolButtons);
    button(QStringLiteral("ButtnLoad"))->setVisible(false);
    linetool1_ = new QWidget(pictool_);
    linetool1_->setObjectName(QStringLiteral("Linetool1"));
    linetool1_->setGeometry(place(3860, 120, 15, 810));
    onClick(button(QStringLiteral("ButtnNew")), this, [this] { ButtnNew_Click(); });
    onClick(button(QStringLiteral("ButtnUpdate")), this, [this] { ButtnUpdate_Click(); });
    onClick(button(QStringLiteral("ButtnDel")), this, [this] { ButtnDel_Click(); });
    onClick(button(QStringLiteral("ButtnSave")), this, [this] { ButtnSave_Click(); });
    onClick(button(QStringLiteral("ButtnLoad")), this, [this] { ButtnLoad_Click(); });
    onClick(button(QStringLiteral("ButtnQuit")), this, [this] { ButtnQuit_Click(); });

    pictree_ = new drawpanel::DrawPanel(this);
    pictree_->setObjectName(QStringLiteral("PicTree"));
    pictree_->setGeometry(place(60, 1080, 2775, 7400));
    tree_ = new QTreeWidget(pictree_);
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setGeometry(place(15, 345, 2745, 7035));
    tree_->setHeaderHidden(true);
    connect(tree_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { clickNode(item->data(0, Qt::UserRole).toString()); });

    grid_ = new grid::FlexGrid(this);
    grid_->setObjectName(QStringLiteral("MSHFlexGrid1"));
    grid_->setGeometry(place(2895, 1080, 8880, 2925));
    connect(grid_, &grid::FlexGrid::SelChange, this, [this] {
        if (syncing_ || !loaded_) return;
        run([this] { m_.ShowSelectedTemplate(grid_->RowSel()); });
    });
    connect(grid_, &grid::FlexGrid::MouseUp, this, [this] { extendRowSelection(*grid_); });

    picdata_ = new drawpanel::DrawPanel(this);
    picdata_->setObjectName(QStringLiteral("Picdata"));
    picdata_->setGeometry(place(2890, 3990, 8880, 4480));
    auto label = [this](const char* name, const char* text, int left, int top) {
        auto* l = new QLabel(QString::fromUtf8(text), picdata_);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(fieldFont());
        l->setGeometry(place(left, top, 1040, 255));
    };
    label("Label1", "部    位", 120, 255);
    label("Label2", "二级分类", 4410, 255);
    label("Label3", "诊疗名称", 120, 630);
    label("Label4", "DSA征象", 120, 1005);
    label("Label5", "诊断意见", 120, 3480);
    auto combo = [this](const char* name, QRect at) {
        auto* c = new QComboBox(picdata_);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setGeometry(at);
        c->setFont(fieldFont());
        return c;
    };
    combopart_ = combo("Combopart", place(1160, 195, 2775, 330));
    comboassort_ = combo("Comboassort", place(5400, 195, 3255, 330));
    connect(combopart_, &QComboBox::activated, this, [this](int i) { run([this, i] { m_.chooseVessel(i); }); });
    connect(comboassort_, &QComboBox::activated, this,
            [this](int i) { run([this, i] { m_.chooseClassification(i); }); });
    text1_ = new QLineEdit(picdata_);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(place(1160, 580, 7500, 330));
    text2_ = new QPlainTextEdit(picdata_);
    text2_->setObjectName(QStringLiteral("Text2"));
    text2_->setGeometry(place(1160, 965, 7500, 2415));
    text3_ = new QPlainTextEdit(picdata_);
    text3_->setObjectName(QStringLiteral("Text3"));
    text3_->setGeometry(place(1160, 3435, 7500, 915));
    for (QWidget* w : std::initializer_list<QWidget*>{text1_, text2_, text3_}) {
        w->setFont(fieldFont());
        w->setEnabled(false);
    }
    for (QPlainTextEdit* e : {text2_, text3_}) e->setTabChangesFocus(true);
    for (QWidget* w : std::initializer_list<QWidget*>{combopart_, comboassort_, text1_, text2_, text3_})
        showLockedText(w);
    setTabOrder(text2_, text3_);
    setTabOrder(text3_, text1_);
    setTabOrder(text1_, comboassort_);
    setTabOrder(comboassort_, combopart_);

    // The chrome follows the panels' sizes (a hidden form gets them when it is shown).
    connect(pictool_, &drawpanel::DrawPanel::Resize, this, [this] {
        if (!loaded_) return;
        pictool_->Cls();
        DrawToolLine(*pictool_);
    });
    connect(picdata_, &drawpanel::DrawPanel::Resize, this, [this] {
        if (!loaded_) return;
        picdata_->Cls();
        DrawDataFrame(*picdata_);
    });
    connect(pictree_, &drawpanel::DrawPanel::Resize, this, [this] {
        if (!loaded_) return;
        pictree_->Cls();
        DrawGradientTitle(*pictree_, QStringLiteral("模板分类"));
    });
}

QWidget* FrmMBmanager::button(const QString& name) const { return pictool_->findChild<QWidget*>(name); }
bool FrmMBmanager::isButtonEnabled(const QString& name) const { return component::isControlEnabled(button(name)); }

void FrmMBmanager::ApplySkin() {
    pictool_->setBackColor(colorOf(SkinPalette[ToolbarBackColor]));
    setBackground(this, colorOf(SkinPalette[FormBackColor]));
    picdata_->setBackColor(colorOf(SkinPalette[PanelBackColor]));
    pictree_->setBackColor(colorOf(SkinPalette[PanelBackColor]));
    DrawToolLine(*pictool_);
    DrawDataFrame(*picdata_);
    DrawGradientTitle(*pictree_, QStringLiteral("模板分类"));
    setBackground(linetool1_, colorOf(SkinPalette[FrameColor]));
    for (QWidget* b : buttons_) applyToolbarButtonScheme(b);
}

void FrmMBmanager::Form_Load() {
    if (loaded_) return;
    ApplySkin();
    m_.open();
    loaded_ = true;
    const char* labels[] = {"Label1", "Label3", "Label4", "Label5"};
    for (int i = 0; i < m_.captions.size(); ++i)
        if (auto* l = picdata_->findChild<QLabel*>(QString::fromLatin1(labels[i]))) l->setText(m_.captions.value(i));
    const QIcon vessel(QPixmap::fromImage(foundation::commandPicture(QStringLiteral("vessels"), 16)));
    const QIcon classification(QPixmap::fromImage(foundation::commandPicture(QStringLiteral("classifications"), 16)));
    for (const TemplateNode& v : m_.tree) {
        auto* item = new QTreeWidgetItem(tree_, {v.text});
        item->setData(0, Qt::UserRole, v.key);
        item->setIcon(0, vessel);
        for (const TemplateNode& c : v.children) {
            auto* child = new QTreeWidgetItem(item, {c.text});
            child->setData(0, Qt::UserRole, c.key);
            child->setIcon(0, classification);
        }
    }
    setupListGrid(*grid_, kColumns);
    refresh();
    if (context_.sharedSkin)
        component::invoke(context_.sharedSkin, QStringLiteral("LoadGrelmont"),
                          {QVariant::fromValue(static_cast<QObject*>(this))});
}

void FrmMBmanager::Form_Unload() {
    if (loaded_ && !unloaded_ && context_.sharedSkin)
        component::invoke(context_.sharedSkin, QStringLiteral("UnLoadGrelmont"),
                          {QVariant::fromValue(static_cast<QObject*>(this))});
    unloaded_ = true;
}

void FrmMBmanager::setSavebj(const QString& state) {
    m_.setSavebj(state);
    m_.fieldsEnabled = m_.listsEnabled = !state.isEmpty();
    m_.newEnabled = m_.modifyEnabled = m_.deleteEnabled = m_.loadEnabled = false;
    m_.saveEnabled = !state.isEmpty();
    refresh();
}

void FrmMBmanager::setTexts(const QString& name, const QString& signs, const QString& opinion) {
    m_.text1 = name;
    m_.text2 = signs;
    m_.text3 = opinion;
    refresh();
}

void FrmMBmanager::pullFields() {
    m_.text1 = text1_->text();
    m_.text2 = text2_->toPlainText();
    m_.text3 = text3_->toPlainText();
    m_.vesselText = combopart_->currentText();
    m_.vesselIndex = chosenIndex(combopart_);
    m_.classificationText = comboassort_->currentText();
    m_.classificationIndex = chosenIndex(comboassort_);
}

void FrmMBmanager::refresh() {
    syncing_ = true;
    showList(*grid_, m_.rows, m_.filled, m_.selectedRow);
    showCombo(combopart_, m_.vessels, m_.vesselIndex, m_.vesselText);
    showCombo(comboassort_, m_.classifications, m_.classificationIndex, m_.classificationText);
    syncing_ = false;
    if (text1_->text() != m_.text1) text1_->setText(m_.text1);
    if (text2_->toPlainText() != m_.text2) text2_->setPlainText(m_.text2);
    if (text3_->toPlainText() != m_.text3) text3_->setPlainText(m_.text3);
    for (QWidget* w : std::initializer_list<QWidget*>{text1_, text2_, text3_}) w->setEnabled(m_.fieldsEnabled);
    combopart_->setEnabled(m_.listsEnabled);
    comboassort_->setEnabled(m_.listsEnabled);
    const std::pair<const char*, bool> states[] = {{"ButtnNew", m_.newEnabled},       {"ButtnUpdate", m_.modifyEnabled},
                                                   {"ButtnDel", m_.deleteEnabled},    {"ButtnSave", m_.saveEnabled},
                                                   {"ButtnLoad", m_.loadEnabled}};
    for (const auto& [name, on] : states) component::setControlEnabled(button(QString::fromLatin1(name)), on);
    if (!m_.focus.isEmpty())
        if (QWidget* w = picdata_->findChild<QWidget*>(m_.focus)) w->setFocus();
}

void FrmMBmanager::run(const std::function<void()>& command) {
    pullFields();
    command();
    refresh();
}

void FrmMBmanager::clickNode(const QString& key) {
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key) tree_->setCurrentItem(*it);
    run([this, key] { m_.clickNode(key); });
}

void FrmMBmanager::ButtnNew_Click() { run([this] { m_.New(); }); }
void FrmMBmanager::ButtnUpdate_Click() { run([this] { m_.Modify(); }); }
void FrmMBmanager::ButtnDel_Click() { run([this] { m_.Delete(); }); }
void FrmMBmanager::ButtnSave_Click() { run([this] { m_.Save(); }); }

// Copies the shown template into the caller and closes.
void FrmMBmanager::ButtnLoad_Click() {
    pullFields();
    if (receiver_) receiver_(m_.shown());
    close();
}

void FrmMBmanager::ButtnQuit_Click() {
    m_.OpenStatus.clear();
    close();
}

// Activation in the mode "load" shows 载入模板.
void FrmMBmanager::showEvent(QShowEvent* e) {
    button(QStringLiteral("ButtnLoad"))->setVisible(m_.OpenStatus == QLatin1String("load"));
    QWidget::showEvent(e);
}

void FrmMBmanager::closeEvent(QCloseEvent* e) {
    Form_Unload();
    e->accept();
}

}  // namespace refdata
