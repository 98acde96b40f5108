#include "DataRecord.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Chrome.h"
#include "ImageViewing.h"
#include "Picdcmtool.h"
#include "ReportPictures.h"
#include "dicomviewer/DicomView.h"
#include "Mmain.h"
#include "SkinSchemes.h"
#include "component/ComponentHost.h"

namespace editor {

namespace {
DataRecord*& currentEditor() {
    static DataRecord* e = nullptr;
    return e;
}

// The label beside each field and its design caption.
struct LabelInfo {
    Field field;
    const char* label;
    const char* caption;
};
constexpr LabelInfo kLabels[] = {
    {Field::Text1, "Label1", "CT   号"},      {Field::Text2, "Label2", "病人姓名"},
    {Field::Text3, "Label3", "性　　别"},      {Field::Text4, "Label4", "年　　龄"},
    {Field::Text5, "Label5", "联系方式"},      {Field::Text6, "Label6", "科　　室"},
    {Field::Text7, "Label7", "申请医师"},      {Field::Text17, "Label32", "床　　号"},
    {Field::Text8, "Label8", "住 院 号"},      {Field::Text18, "Label33", "门 诊 号"},
    {Field::Text9, "Label9", "检查日期"},      {Field::Text10, "Label10", "检查次数"},
    {Field::Text12, "Label12", "报告医师"},    {Field::Text11, "Label11", "复核医师"},
    {Field::Text13, "Label13", "收费金额"},    {Field::Text19, "Label34", "临床诊断"},
    {Field::Combopart, "Label18", "造影血管"}, {Field::Comboyw, "Label19", "导管类型"},
    {Field::Combojs, "Label14", "支架类型"},   {Field::Text14, "Label16", "诊疗名称"},
    {Field::Combozy, "Label20", "造 影 剂"},   {Field::Text15, "Label15", "诊疗经过DSA征象"},
    {Field::Text16, "Label17", "诊疗建议"},
};

const LabelInfo* labelOf(Field f) {
    for (const LabelInfo& l : kLabels)
        if (l.field == f) return &l;
    return nullptr;
}

// Fields on the patient panel; the rest lie on the information panel.
bool onPatientPanel(Field f) {
    switch (f) {
    case Field::Text19: case Field::Combopart: case Field::Comboyw: case Field::Combojs:
    case Field::Text14: case Field::Combozy: case Field::Text15: case Field::Text16:
        return false;
    default:
        return true;
    }
}

void setBackground(QWidget* w, std::int32_t colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, foundation::colorOf(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
}  // namespace

DataRecord::Hooks& DataRecord::hooks() {
    static Hooks h = [] {
        Hooks d;
        d.capture = [](DataRecord& form) { form.captureImage(); };
        d.clearViewer = [](DataRecord& form) { form.clearImage(); };
        return d;
    }();
    return h;
}

DataRecord* DataRecord::current() { return currentEditor(); }

DataRecord::DataRecord(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("DataRecord"));
    setWindowTitle(QStringLiteral("报告信息"));
    currentEditor() = this;
    buildUi();
    applySkin();
    session_.load();
    imageViewing_->DicomRoot = session_.DicomRoot;
    fillLists();
    applyCaptions();
    refresh();
    qApp->installEventFilter(this);
}

DataRecord::~DataRecord() {
    qApp->removeEventFilter(this);
    if (currentEditor() == this) currentEditor() = nullptr;
}

QWidget* DataRecord::makeButton(Button b, const char* caption, const char* tip, const char* key, QWidget* parent) {
    QWidget* w = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), parent);
    if (!w) w = new QWidget(parent);  // a missing library leaves an empty place
    w->setObjectName(QString::fromLatin1(buttonName(b)));
    component::setProperty(w, QStringLiteral("Caption"), QString::fromUtf8(caption));
    if (tip) component::setProperty(w, QStringLiteral("TipText"), QString::fromUtf8(tip));
    if (key) component::setProperty(w, QStringLiteral("Keys"), QString::fromLatin1(key));
    buttons_[static_cast<int>(b)] = w;
    return w;
}

void DataRecord::buildUi() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* pictool = new QWidget(this);
    pictool->setObjectName(QStringLiteral("Pictool"));
    auto* bar = new QHBoxLayout(pictool);
    bar->setContentsMargins(4, 2, 4, 2);
    struct ToolButton {
        Button b;
        const char* caption;
        const char* tip;
        const char* key;
    };
    const ToolButton tools[] = {
        {Button::ButtnNew, "新建报告", "新建报告(F2)", nullptr},
        {Button::ButtnEnable, "修改报告", "修改报告(E)", "E"},
        {Button::ButtnDel, "删除报告", "删除报告(D)", "D"},
        {Button::ButtnCopy, "复制报告", "复制报告", nullptr},
        {Button::ButtnPrint, "打印报告", "打印报告(P)", "P"},
        {Button::ButtnClear, "清空数据", "清空数据(R)", "R"},
        {Button::ButtnSave, "保存报告", "保存报告(F5)", nullptr},
        {Button::Buttnmbzr, "载入模板", "载入模板(F8)", nullptr},
        {Button::ButtnSwmb, "设为模板", "设为模板(L)", "L"},
        {Button::ButtnBack, "关 闭", "关 闭(Q)", "Q"},
    };
    for (const ToolButton& t : tools) {
        QWidget* w = makeButton(t.b, t.caption, t.tip, t.key, pictool);
        component::setProperty(w, QStringLiteral("Persent"), 70);
        component::setProperty(w, QStringLiteral("Style"), 1);
        w->setFixedSize(64, 48);
        bar->addWidget(w);
    }
    bar->addStretch();
    buttninfo_ = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), pictool);
    buttnpic_ = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), pictool);
    if (!buttninfo_) buttninfo_ = new QWidget(pictool);
    if (!buttnpic_) buttnpic_ = new QWidget(pictool);
    buttninfo_->setObjectName(QStringLiteral("Buttninfo"));
    buttnpic_->setObjectName(QStringLiteral("Buttnpic"));
    component::setProperty(buttninfo_, QStringLiteral("Caption"), QStringLiteral("报告信息"));
    component::setProperty(buttnpic_, QStringLiteral("Caption"), QStringLiteral("图像信息"));
    for (QWidget* tab : {buttninfo_, buttnpic_}) {
        component::setProperty(tab, QStringLiteral("Persent"), 0);
        tab->setFixedSize(72, 24);
        bar->addWidget(tab);
    }
    root->addWidget(pictool);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 4, 4);
    root->addLayout(body, 1);

    auto* picdata = new QWidget(this);
    picdata->setObjectName(QStringLiteral("Picdata"));
    auto* patientGrid = new QGridLayout(picdata);
    views_ = new QStackedWidget(this);
    views_->setObjectName(QStringLiteral("Views"));
    auto* picdata2 = new QWidget(views_);
    picdata2->setObjectName(QStringLiteral("Picdata2"));
    auto* infoGrid = new QGridLayout(picdata2);

    int patientRow = 0, infoRow = 0;
    for (const FieldInfo& s : fieldInfos()) {
        const bool patient = onPatientPanel(s.field);
        QWidget* panel = patient ? picdata : picdata2;
        QWidget* w = nullptr;
        switch (s.kind) {
        case FieldKind::Text: w = new QLineEdit(panel); break;
        case FieldKind::Combo: {
            auto* c = new QComboBox(panel);
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            w = c;
            break;
        }
        case FieldKind::MultiLine: {
            auto* t = new QPlainTextEdit(panel);
            t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            w = t;
            break;
        }
        }
        w->setObjectName(QString::fromLatin1(s.objectName));
        w->setEnabled(false);
        fields_[index(s.field)] = w;
        if (s.field == Field::ComboAge) {
            patientGrid->addWidget(w, patientRow - 1, 2);
            continue;
        }
        QLabel* label = nullptr;
        if (const LabelInfo* l = labelOf(s.field)) {
            label = new QLabel(QString::fromUtf8(l->caption), panel);
            label->setObjectName(QString::fromLatin1(l->label));
            labels_[label->objectName()] = label;
        }
        QGridLayout* grid = patient ? patientGrid : infoGrid;
        int& row = patient ? patientRow : infoRow;
        if (label) grid->addWidget(label, row, 0);
        grid->addWidget(w, row, 1);
        ++row;
    }
    patientGrid->setRowStretch(patientRow, 1);
    views_->addWidget(picdata2);

    auto* imagePage = new QWidget(views_);
    imagePage->setObjectName(QStringLiteral("Picimage"));
    auto* imageLayout = new QHBoxLayout(imagePage);
    dicomView_ = new dicomviewer::DicomView(imagePage);
    dicomView_->setObjectName(QStringLiteral("DicomView1"));
    imageLayout->addWidget(dicomView_, 1);
    auto* imageSide = new QVBoxLayout;
    treeView1_ = new QTreeWidget(imagePage);
    treeView1_->setObjectName(QStringLiteral("TreeView1"));
    treeView1_->setHeaderHidden(true);
    treeView1_->setFixedWidth(161);  // 2415 twips
    imageSide->addWidget(treeView1_, 1);
    imageViewing_ = std::make_unique<ImageViewing>(dicomView_);
    imageViewing_->chooseFile = dialogFileChooser(this);
    imageViewing_->applyLoadSettings();
    connectStudyTree(treeView1_, *imageViewing_);
    QWidget* dcmtool = buildPicdcmtool(*imageViewing_, imagePage);
    dcmtool->setFixedWidth(161);
    imageSide->addWidget(dcmtool);
    QWidget* addpic = makeButton(Button::Addpic, "截图(F9)", nullptr, nullptr, imagePage);
    addpic->setFixedSize(72, 24);
    imageSide->addWidget(addpic);
    imageLayout->addLayout(imageSide);
    views_->addWidget(imagePage);

    auto* pictures = new QWidget(this);
    pictures->setObjectName(QStringLiteral("RptPictureBox"));
    auto* pictureColumn = new QVBoxLayout(pictures);
    for (int i = 0; i < 4; ++i) {
        auto* box = new QLabel(pictures);
        box->setObjectName(QStringLiteral("Picload"));
        box->setProperty("index", i);
        box->setFixedSize(132, 132);  // 1980 twips
        box->setFrameShape(QFrame::Box);
        box->setScaledContents(true);
        picload_[i] = box;
        pictureColumn->addWidget(box);
        txtdicompic_[i] = new QLineEdit(pictures);
        txtdicompic_[i]->setObjectName(QStringLiteral("Txtdicompic"));
        txtdicompic_[i]->setProperty("index", i);
        txtdicompic_[i]->hide();
        txtdicomxh_[i] = new QLineEdit(pictures);
        txtdicomxh_[i]->setObjectName(QStringLiteral("Txtdicomxh"));
        txtdicomxh_[i]->setProperty("index", i);
        txtdicomxh_[i]->hide();
    }
    auto* pictureButtons = new QHBoxLayout;
    auto pictureButton = [&](const char* name, const char* caption, const char* tip) {
        QWidget* w = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), pictures);
        if (!w) w = new QWidget(pictures);
        w->setObjectName(QString::fromLatin1(name));
        component::setProperty(w, QStringLiteral("Caption"), QString::fromUtf8(caption));
        component::setProperty(w, QStringLiteral("TipText"), QString::fromUtf8(tip));
        w->setFixedSize(60, 24);
        pictureButtons->addWidget(w);
        return w;
    };
    buttnPicDel_ = pictureButton("ButtnPicDel", "删除", "删除");
    buttnPicDcm_ = pictureButton("ButtnPicDcm", "DCM", "查看相关DCM文件");
    pictureColumn->addLayout(pictureButtons);
    pictureColumn->addStretch();

    body->addWidget(picdata);
    body->addWidget(views_, 1);
    body->addWidget(pictures);

    auto on = [this](QWidget* w, std::function<void()> handler) {
        component::connectEvent(w, QStringLiteral("Click"), this, [handler](QVariantList&) { handler(); });
    };
    on(button(Button::ButtnNew), [this] { ButtnNew_Click(); });
    on(button(Button::ButtnEnable), [this] { ButtnEnable_Click(); });
    on(button(Button::ButtnDel), [this] { ButtnDel_Click(); });
    on(button(Button::ButtnCopy), [this] { run([this] { session_.copy(); }); });
    on(button(Button::ButtnPrint), [this] { ButtnPrint_Click(); });
    on(button(Button::ButtnClear), [this] { run([this] { session_.clear(); }); });
    on(button(Button::ButtnSave), [this] { ButtnSave_Click(); });
    on(button(Button::Buttnmbzr), [this] { Buttnmbzr_Click(); });
    on(button(Button::ButtnSwmb), [this] {
        if (hooks().saveAsTemplate) hooks().saveAsTemplate(*this);
    });
    on(button(Button::ButtnBack), [this] { close(); });
    on(button(Button::Addpic), [this] {
        if (hooks().capture) hooks().capture(*this);
    });
    on(buttnPicDel_, [this] { ButtnPicDel_Click(); });
    on(buttnPicDcm_, [this] { ButtnPicDcm_Click(); });
    applySelection();
    on(buttninfo_, [this] {
        if (session_.ViewMode != 0) run([this] { session_.ViewMode = 0; });
    });
    on(buttnpic_, [this] {
        if (session_.ViewMode != 1) run([this] { session_.ViewMode = 1; });
    });
    resize(1000, 700);
}

void DataRecord::applySkin() {
    using namespace foundation;
    setBackground(this, SkinPalette[FormBackColor]);
    if (QWidget* t = findChild<QWidget*>(QStringLiteral("Pictool"))) setBackground(t, SkinPalette[ToolbarBackColor]);
    for (const char* name : {"Picdata", "Picdata2", "Picimage", "RptPictureBox"})
        if (QWidget* p = findChild<QWidget*>(QString::fromLatin1(name))) setBackground(p, SkinPalette[PanelBackColor]);
    for (QWidget* b : buttons_) applyToolbarButtonScheme(b);
    applyDialogButtonScheme(buttninfo_);
    applyDialogButtonScheme(buttnpic_);
}

void DataRecord::fillLists() {
    const DictionaryLists& l = session_.lists;
    auto combo = [this](Field f) { return static_cast<QComboBox*>(fieldWidget(f)); };
    combo(Field::ComboAge)->addItems({QStringLiteral("岁"), QStringLiteral("月"), QStringLiteral("天")});
    combo(Field::Text3)->addItems({QStringLiteral("男"), QStringLiteral("女")});
    for (const auto& [name, id] : l.sections) combo(Field::Text6)->addItem(name, id);
    combo(Field::Text11)->addItems(l.users);
    combo(Field::Text12)->addItems(l.users);
    combo(Field::Text7)->addItems(l.doctors);
    combo(Field::Combojs)->addItems(l.stents);
    combo(Field::Comboyw)->addItems(l.catheters);
    combo(Field::Combozy)->addItems(l.contrasts);
    combo(Field::Combopart)->addItems(l.vessels);
}

void DataRecord::applyCaptions() {
    for (const auto& [label, caption] : session_.captions)
        if (auto it = labels_.find(label); it != labels_.end()) it->second->setText(caption);
}

QString DataRecord::fieldText(Field f) const {
    QWidget* w = fieldWidget(f);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText();
    return QString();
}

void DataRecord::setFieldText(Field f, const QString& text) {
    QWidget* w = fieldWidget(f);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text() != text) e->setText(text);
        e->setCursorPosition(0);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->currentText() != text) c->setEditText(text);
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
        if (t->toPlainText() != text) t->setPlainText(text);
    }
}

void DataRecord::pullFields() {
    for (const FieldInfo& s : fieldInfos()) session_.record[s.field] = fieldText(s.field);
}

void DataRecord::refresh() {
    for (const FieldInfo& s : fieldInfos()) setFieldText(s.field, session_.record[s.field]);
    applyState();
    applyPictures();
    if (pictureSelection_.shown >= 0 && session_.pictureSlots[pictureSelection_.shown].tag.isEmpty())
        pictureSelection_ = PictureSelection{};
    applySelection();
    applyStudyTree();
    applyView();
}

void DataRecord::applyState() {
    for (const FieldInfo& s : fieldInfos())
        fieldWidget(s.field)->setEnabled(s.field != Field::Text12 && session_.fieldsEnabled());
    for (int i = 0; i < kButtonCount; ++i)
        component::setProperty(buttons_[i], QStringLiteral("Enabled"), session_.isEnabled(static_cast<Button>(i)));
}

void DataRecord::applyPictures() {
    for (int i = 0; i < 4; ++i) {
        const PictureSlot& s = session_.pictureSlots[i];
        const QPixmap pixmap = s.tag.isEmpty() ? QPixmap() : QPixmap(s.tag);
        picload_[i]->setPixmap(pixmap);
        picload_[i]->setProperty("Tag", s.tag);
        txtdicompic_[i]->setText(s.dicomPath);
        txtdicomxh_[i]->setText(s.frame);
    }
}

void DataRecord::applyStudyTree() {
    const QString key = session_.studyRootKey;
    QTreeWidgetItem* top = treeView1_->topLevelItem(0);
    const QString shown = top ? top->data(0, Qt::UserRole).toString() : QString();
    if (key == shown) return;
    treeView1_->clear();
    if (key.isEmpty()) return;
    if (hooks().buildStudyTree) {
        hooks().buildStudyTree(treeView1_, key.mid(3).toLongLong());
        if (treeView1_->topLevelItemCount() > 0) return;
    }
    auto* item = new QTreeWidgetItem(treeView1_, {QStringLiteral("图象信息")});
    item->setData(0, Qt::UserRole, key);
}

void DataRecord::applyView() { views_->setCurrentIndex(session_.ViewMode == 1 ? 1 : 0); }

void DataRecord::applyFocus() {
    const auto focus = session_.takeFocusRequest();
    if (!focus) return;
    QWidget* w = fieldWidget(focus->field);
    if (!w->isEnabled()) return;
    w->setFocus(Qt::OtherFocusReason);
    if (!focus->selectAll) return;
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
    else if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) c->lineEdit()->selectAll();
    else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) t->selectAll();
}

void DataRecord::run(const std::function<void()>& command) {
    pullFields();
    command();
    refresh();
    applyFocus();
}

void DataRecord::Buttnmbzr_Click() {
    if (hooks().loadTemplate) hooks().loadTemplate(*this);
}

void DataRecord::ButtnNew_Click() {
    bool started = false;
    run([this, &started] {
        session_.newReport();
        started = session_.fieldsEnabled();
    });
    if (started && hooks().clearViewer) hooks().clearViewer(*this);
}

void DataRecord::ButtnEnable_Click() { run([this] { session_.modify(); }); }
void DataRecord::ButtnSave_Click() { run([this] { session_.save(); }); }

void DataRecord::ButtnDel_Click() {
    const QString before = session_.ReportId;
    run([this] { session_.deleteReport(); });
    if (!before.isEmpty() && session_.ReportId.isEmpty() && hooks().clearViewer) hooks().clearViewer(*this);
}

void DataRecord::ButtnPrint_Click() { run([this] { session_.print(); }); }

void DataRecord::captureImage() {
    if (capturePicture(session_, fieldWidget(Field::Text1)->isEnabled(), *imageViewing_) >= 0) applyPictures();
}

void DataRecord::applySelection() {
    for (int i = 0; i < 4; ++i) {
        const bool shown = pictureSelection_.shown == i;
        picload_[i]->setProperty("ShapeSelR", shown);
        picload_[i]->setLineWidth(shown ? 3 : 1);
    }
    component::setProperty(buttnPicDel_, QStringLiteral("Enabled"), pictureSelection_.buttonsEnabled);
    component::setProperty(buttnPicDcm_, QStringLiteral("Enabled"), pictureSelection_.buttonsEnabled);
}

void DataRecord::ButtnPicDel_Click() {
    if (deleteSelectedPicture(session_, pictureSelection_, fieldWidget(Field::Text1)->isEnabled())) {
        applyPictures();
        applySelection();
    }
}

void DataRecord::ButtnPicDcm_Click() {
    reopenPictureSource(session_, pictureSelection_, *imageViewing_, [this] {
        if (session_.ViewMode != 1) run([this] { session_.ViewMode = 1; });
    });
}

void DataRecord::clearImage() {
    dicomView_->clear();
    imageViewing_->setIndicatorEmpty();
}

bool DataRecord::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 4; ++i) {
            if (watched != picload_[i]) continue;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (event->type() == QEvent::MouseButtonPress) {
                pressPicture(session_, pictureSelection_, i, mouse->button());
                applySelection();
            } else if (picload_[i]->rect().contains(mouse->position().toPoint())) {
                showPicture(session_, i, *imageViewing_);
            }
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this) return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_F2:
        if (!session_.isEnabled(Button::ButtnNew)) return false;
        ButtnNew_Click();
        return true;
    case Qt::Key_F5:
        if (!session_.isEnabled(Button::ButtnSave)) return false;
        ButtnSave_Click();
        return true;
    case Qt::Key_F8:
        if (!session_.isEnabled(Button::Buttnmbzr)) return false;
        Buttnmbzr_Click();
        return true;
    case Qt::Key_F9:
        if (session_.ViewMode != 1) return false;
        if (hooks().capture) hooks().capture(*this);
        return true;
    default:
        return false;
    }
}

bool DataRecord::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) applyView();
    return QWidget::event(e);
}

void DataRecord::closeEvent(QCloseEvent* event) {
    pullFields();
    const bool close = session_.confirmClose();
    session_.storeSidePanelSettings();
    if (close) {
        event->accept();
        return;
    }
    event->ignore();
    refresh();
    applyFocus();
}

}  // namespace editor
