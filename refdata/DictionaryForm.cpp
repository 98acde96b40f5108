#include "DictionaryForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "Chrome.h"
#include "FrmJCdoctor.h"
#include "Mmain.h"
#include "Physicians.h"
#include "SkinSchemes.h"
#include "TemplateTables.h"
#include "component/ComponentHost.h"
#include "drawpanel/DrawPanel.h"
#include "grid/FlexGrid.h"

namespace refdata {

using namespace foundation;

namespace {
// In the order the skin colours them.
const QVector<ToolButton> kToolButtons{
    {"ButtnNew", "新 建", "N", "新建(N)", "new", 120},      {"ButtnUpdate", "修 改", "F", "修改(F)", "modify", 1005},
    {"ButtnSave", "保 存", "S", "保存(S)", "save", 2775},   {"ButtnDel", "删 除", "D", "删除(D)", "delete", 1890},
    {"ButtnQuit", "退 出", "Q", "退出(Q)", "quit", 7200},
};

QRect place(const QRect& twips) { return {tw(twips.x()), tw(twips.y()), tw(twips.width()), tw(twips.height())}; }
}  // namespace

DictionaryForm::DictionaryForm(std::unique_ptr<DictionaryMember> member, const FormContext& context, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      session_(std::move(member)),
      context_(context) {
    setObjectName(session_.member().formName);
    setWindowTitle(session_.member().caption);
    setFixedSize(tw(8115), tw(5235));
    buildUi();
}

DictionaryForm::~DictionaryForm() { Form_Unload(); }

// Close: the grid leaves the shared grid skin; an edit in progress is dropped.
void DictionaryForm::Form_Unload() {
    if (loaded_ && !unloaded_ && context_.sharedSkin)
        component::invoke(context_.sharedSkin, QStringLiteral("UnLoadGrelmont"),
                          {QVariant::fromValue(static_cast<QObject*>(this))});
    unloaded_ = true;
}

void DictionaryForm::buildUi() {
    const DictionaryMember& m = session_.member();
    pictool_ = new drawpanel::DrawPanel(this);
    pictool_->setObjectName(QStringLiteral("Pictool"));
    pictool_->setGeometry(0, 0, width(), tw(1020));
    buttons_ = makeToolbar(pictool_, kToolButtons);
    onClick(button(QStringLiteral("ButtnNew")), this, [this] { ButtnNew_Click(); });
    onClick(button(QStringLiteral("ButtnUpdate")), this, [this] { ButtnUpdate_Click(); });
    onClick(button(QStringLiteral("ButtnDel")), this, [this] { ButtnDel_Click(); });
    onClick(button(QStringLiteral("ButtnSave")), this, [this] { ButtnSave_Click(); });
    onClick(button(QStringLiteral("ButtnQuit")), this, [this] { ButtnQuit_Click(); });

    grid_ = new grid::FlexGrid(this);
    grid_->setObjectName(QStringLiteral("MSHFlexGrid1"));
    grid_->setGeometry(tw(60), tw(1080), tw(3975), tw(4060));
    connect(grid_, &grid::FlexGrid::SelChange, this, &DictionaryForm::MSHFlexGrid1_SelChange);
    connect(grid_, &grid::FlexGrid::MouseUp, this, &DictionaryForm::MSHFlexGrid1_MouseUp);

    picdata_ = new drawpanel::DrawPanel(this);
    picdata_->setObjectName(QStringLiteral("Picdata"));
    picdata_->setGeometry(tw(4080), tw(1080), tw(3975), tw(4060));
    for (const FieldSpec& f : m.fields) {
        auto* label = new QLabel(f.label, picdata_);
        label->setObjectName(f.labelName);
        label->setFont(fieldFont());
        label->setGeometry(place(f.labelPlace));
        QWidget* w = nullptr;
        switch (f.kind) {
        case FieldKind::Line: w = new QLineEdit(picdata_); break;
        case FieldKind::MultiLine: {
            auto* e = new QPlainTextEdit(picdata_);
            e->setTabChangesFocus(true);
            e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            w = e;
            break;
        }
        case FieldKind::Combo: {
            auto* c = new QComboBox(picdata_);
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            w = c;
            break;
        }
        }
        w->setObjectName(f.name);
        w->setFont(fieldFont());
        w->setGeometry(place(f.place));
        w->setEnabled(false);
        fields_.append(w);
    }
    QVector<int> order = m.tabOrder;
    if (order.isEmpty())
        for (int i = 0; i < fields_.size(); ++i) order << i;
    for (int i = 1; i < order.size(); ++i) setTabOrder(fields_[order[i - 1]], fields_[order[i]]);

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
}

QWidget* DictionaryForm::button(const QString& name) const { return pictool_->findChild<QWidget*>(name); }

bool DictionaryForm::isButtonEnabled(const QString& name) const { return component::isControlEnabled(button(name)); }

// Open: the skin, the list, then the shared grid skin.
void DictionaryForm::Form_Load() {
    if (loaded_) return;
    ApplySkin();
    loaded_ = true;
    const DictionaryMember& m = session_.member();
    setupListGrid(*grid_, m.columns);
    session_.open();
    if (auto* combo = m.comboField >= 0 ? qobject_cast<QComboBox*>(fields_[m.comboField]) : nullptr)
        for (const ComboEntry& e : session_.comboEntries) combo->addItem(e.text, e.number);
    refresh();
    if (context_.sharedSkin)
        component::invoke(context_.sharedSkin, QStringLiteral("LoadGrelmont"),
                          {QVariant::fromValue(static_cast<QObject*>(this))});
}

void DictionaryForm::ApplySkin() {
    pictool_->setBackColor(colorOf(SkinPalette[ToolbarBackColor]));
    setBackground(this, colorOf(SkinPalette[FormBackColor]));
    picdata_->setBackColor(colorOf(SkinPalette[PanelBackColor]));
    DrawToolLine(*pictool_);
    DrawDataFrame(*picdata_);
    for (QWidget* b : buttons_) applyToolbarButtonScheme(b);
}

void DictionaryForm::showEvent(QShowEvent* e) {
    Form_Load();
    QWidget::showEvent(e);
}

void DictionaryForm::closeEvent(QCloseEvent* e) {
    Form_Unload();
    e->accept();
}

void DictionaryForm::pullFields() {
    const DictionaryMember& m = session_.member();
    for (int i = 0; i < fields_.size(); ++i) {
        QWidget* w = fields_[i];
        if (auto* e = qobject_cast<QLineEdit*>(w)) session_.values.texts[i] = e->text();
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) session_.values.texts[i] = p->toPlainText();
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            session_.values.texts[i] = c->currentText();
            // An entry counts as chosen while the edit text is still that entry's.
            const int index = c->currentIndex();
            if (i == m.comboField)
                session_.setComboIndex(index >= 0 && c->itemText(index) == c->currentText() ? index : -1);
        }
    }
    pullExtras();
}

void DictionaryForm::showFields() {
    const DictionaryMember& m = session_.member();
    for (int i = 0; i < fields_.size(); ++i) {
        QWidget* w = fields_[i];
        const QString& text = session_.values.texts[i];
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (e->text() != text) e->setText(text);
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
            if (p->toPlainText() != text) p->setPlainText(text);
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (i == m.comboField) c->setCurrentIndex(session_.values.comboIndex);
            c->setEditText(text);
        }
        w->setEnabled(session_.fieldsEnabled);
    }
    showExtras();
}

// The grid follows the session's list; its own selection signals are not the user's.
void DictionaryForm::syncGrid() {
    syncing_ = true;
    showList(*grid_, session_.rows(), session_.filled(), session_.selectedRow());
    syncing_ = false;
}

void DictionaryForm::refresh() {
    syncGrid();
    showFields();
    for (const char* name : {"ButtnNew", "ButtnUpdate", "ButtnDel", "ButtnSave"}) {
        const QString n = QString::fromLatin1(name);
        const bool on = n == QLatin1String("ButtnNew")      ? session_.newEnabled
                        : n == QLatin1String("ButtnUpdate") ? session_.modifyEnabled
                        : n == QLatin1String("ButtnDel")    ? session_.deleteEnabled
                                                            : session_.saveEnabled;
        component::setControlEnabled(button(n), on);
    }
    if (session_.focusField >= 0) {
        QWidget* w = fields_.value(session_.focusField);
        w->setFocus();
        if (session_.focusSelectAll) {
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
            else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->selectAll();
            else if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) c->lineEdit()->selectAll();
        }
    }
}

void DictionaryForm::run(void (DictionarySession::*command)()) {
    pullFields();
    (session_.*command)();
    refresh();
}

void DictionaryForm::ButtnNew_Click() { run(&DictionarySession::New); }
void DictionaryForm::ButtnUpdate_Click() { run(&DictionarySession::Modify); }
void DictionaryForm::ButtnDel_Click() { run(&DictionarySession::Delete); }
void DictionaryForm::ButtnSave_Click() { run(&DictionarySession::Save); }

void DictionaryForm::MSHFlexGrid1_SelChange() {
    if (syncing_ || !loaded_) return;
    pullFields();
    session_.ShowSelectedRow(grid_->RowSel());
    refresh();
}

void DictionaryForm::MSHFlexGrid1_MouseUp() { extendRowSelection(*grid_); }

std::unique_ptr<DictionaryForm> makeDictionaryForm(const QString& name, const FormContext& context) {
    std::unique_ptr<DictionaryForm> form;
    if (name == QLatin1String("FrmJCdoctor")) form = std::make_unique<FrmJCdoctor>(context);
    else if (name == QLatin1String("FrmJCsection")) form = std::make_unique<DictionaryForm>(sectionMember(), context);
    else if (name == QLatin1String("FrmJCsmjs")) form = std::make_unique<DictionaryForm>(stentMember(), context);
    else if (name == QLatin1String("FrmJCsmxl")) form = std::make_unique<DictionaryForm>(catheterMember(), context);
    else if (name == QLatin1String("FrmJCzyj")) form = std::make_unique<DictionaryForm>(contrastMember(), context);
    else if (name == QLatin1String("FrmJCbgdc")) form = std::make_unique<DictionaryForm>(physicianMember(), context);
    else if (name == QLatin1String("Frmck")) form = std::make_unique<DictionaryForm>(termMember(), context);
    else if (name == QLatin1String("FrmMBpart")) form = std::make_unique<DictionaryForm>(vesselMember(), context);
    else if (name == QLatin1String("FrmMBassort"))
        form = std::make_unique<DictionaryForm>(classificationMember(), context);
    if (form) form->Form_Load();
    return form;
}

}  // namespace refdata
