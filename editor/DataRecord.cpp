/*
 * Builds the report window and keeps its widgets in step with session_, which holds the report's
 * data and decides what is allowed. Commands such as new, save and delete go through run(), which
 * copies the widgets into the session's record, lets the session act, and then shows the result.
 * Panel positions live in panels_ in twips and are turned into pixels when applied. An event
 * filter on the whole application supplies the function keys, the picture clicks and the memory of
 * the last focused narrative field, which the side panel's words and phrases are inserted into.
 */
#include "DataRecord.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Chrome.h"
#include "CommandPictures.h"
#include "EditorLayout.h"
#include "FieldEntry.h"
#include "SidePanel.h"
#include "WritingAids.h"
#include "drawpanel/DrawPanel.h"
#include "ImageViewing.h"
#include "ListField.h"
#include "Picdcmtool.h"
#include "ReportPictures.h"
#include "dicomviewer/DicomView.h"
#include "Mmain.h"
#include "SkinSchemes.h"
#include "WholeTextTip.h"
#include "component/ComponentHost.h"
#include "dialogs/StandardDialogs.h"
#include "text/StoredText.h"

namespace editor {

using layout::Box;

namespace {
// Holds the most recently constructed window, or null. It is returned by reference so that the
// constructor can fill it and the destructor can empty it.
DataRecord*& currentEditor() {
    static DataRecord* e = nullptr;
    return e;
}

// A one-pixel outline of a colour, drawn under the widgets it frames.
class OutlineFrame : public QWidget {
public:
    OutlineFrame(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
        // Mouse events pass through the outline, so it never takes a click meant for what lies
        // around the picture.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(colour_);
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so
        // without the adjustment they would fall outside the widget and be cut off.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor colour_;
};

// The palette colour alone is not enough: a plain child widget leaves its background unpainted
// until autoFillBackground is on.
void setBackground(QWidget* w, std::int32_t colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, foundation::colorOf(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Where each field and its label sit (twips) and the label's design caption.
struct FieldPlace {
    Field field;
    bool onPatientPanel;
    Box box;
    const char* label;  // nullptr: no label of its own
    const char* caption;
    Box labelBox;
    bool required;      // the label of a field that validation requires is red
};

constexpr Box patientField(int top, int width = 1455) { return {1080, top, width, 330}; }
constexpr Box patientLabel(int top, int width = 1215) { return {120, top, width, 255}; }
constexpr Box infoLabel(int left, int rowTop) { return {left, rowTop + 45, 1095, 255}; }

// Rows are found by their field, so their order here does not matter. Text4 is narrowed to 660 so
// that it ends at 1740, before ComboAge starts at 1800 in the same row; ComboAge therefore has no
// label of its own.
constexpr FieldPlace kPlaces[] = {
    {Field::Text1, true, patientField(540), "Label1", "CT   号", patientLabel(585, 1335), true},
    {Field::Text2, true, patientField(928), "Label2", "病人姓名", patientLabel(975), true},
    {Field::Text3, true, patientField(1316), "Label3", "性　　别", patientLabel(1365), true},
    {Field::Text4, true, patientField(1704, 660), "Label4", "年　　龄", patientLabel(1755), true},
    {Field::ComboAge, true, {1800, 1704, 735, 330}, nullptr, nullptr, {}, false},
    {Field::Text5, true, patientField(2092), "Label5", "联系方式", patientLabel(2130), false},
    {Field::Text6, true, patientField(2480), "Label6", "科　　室", patientLabel(2520), false},
    {Field::Text7, true, patientField(2868), "Label7", "申请医师", patientLabel(2910), false},
    {Field::Text17, true, patientField(3256), "Label32", "床　　号", patientLabel(3300, 1095), false},
    {Field::Text8, true, patientField(3644), "Label8", "住 院 号", patientLabel(3690), false},
    {Field::Text18, true, patientField(4032), "Label33", "门 诊 号", patientLabel(4080, 1095), false},
    {Field::Text9, true, patientField(4420), "Label9", "检查日期", patientLabel(4470), true},
    {Field::Text10, true, patientField(4808), "Label10", "检查次数", patientLabel(4860), true},
    {Field::Text12, true, patientField(5196), "Label12", "报告医师", patientLabel(5235), true},
    {Field::Text11, true, patientField(5584), "Label11", "复核医师", patientLabel(5625), false},
    {Field::Text13, true, patientField(5972), "Label13", "收费金额", patientLabel(6015), false},
    {Field::Text19, false, {1200, 225, 4470, 330}, "Label34", "临床诊断", infoLabel(240, 225), false},
    {Field::Combopart, false, {6750, 225, 3180, 330}, "Label18", "造影血管", infoLabel(5790, 225), true},
    {Field::Comboyw, false, {1200, 615, 4485, 330}, "Label19", "导管类型", infoLabel(240, 615), false},
    {Field::Combojs, false, {6750, 615, 3180, 330}, "Label14", "支架类型", infoLabel(5790, 615), false},
    {Field::Text14, false, {1200, 1005, 4470, 375}, "Label16", "诊疗名称", infoLabel(240, 1005), true},
    {Field::Combozy, false, {6750, 1005, 3180, 330}, "Label20", "造 影 剂", infoLabel(5790, 1005), false},
    {Field::Text15, false, {1200, 1440, 8730, 3405}, "Label15", "诊疗经过DSA征象", {240, 1440, 1095, 495}, true},
    {Field::Text16, false, {1200, 4905, 8730, 1500}, "Label17", "诊疗建议", infoLabel(240, 4905), true},
};

const FieldPlace& fieldPlace(Field f) {
    for (const FieldPlace& p : kPlaces)
        if (p.field == f) return p;
    // A field without a row gets the first row's place, which puts it on top of Text1. A new field
    // needs its own row in kPlaces.
    return kPlaces[0];
}

// The screen the editor lays itself out for, in pixels.
QSize screenSize() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a primary screen the layout falls back to 1024 x 768 pixels.
    return s ? s->size() : QSize(1024, 768);
}

// The outer columns resized: side edges to the new height, the bottom line on the last row.
void fitColumn(drawpanel::DrawPanel& panel, QWidget* bottomLine) {
    foundation::DrawSideEdges(panel);
    bottomLine->setGeometry(0, panel.ScaleHeight() - 1, panel.ScaleWidth(), 1);
}

void setLineColour(QWidget* line, std::int32_t colour) { setBackground(line, colour); }

}  // namespace

// One set of hooks serves every window and is made on the first call. Only capture and clearViewer
// get a default here; callers test a hook before using it, so an unset one simply does nothing.
// The reference is writable, so a hook can be replaced at run time.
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

// The order of the steps matters. buildUi() makes the widgets that the later steps use, the
// session is loaded before its lists and captions are copied into them, and refresh() then shows
// the session's state. The application-wide event filter goes in last, so application events do
// not reach a half-built window through it.
DataRecord::DataRecord(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("DataRecord"));
    setWindowTitle(QStringLiteral("报告信息"));
    currentEditor() = this;
    buildUi();
    // Maximised; restored, the design size centred on the screen.
    dialogs::maximizeWithNormalSize(this, layout::px(15240), layout::px(10590));
    applySkin();
    side_->prepareSuggestions();
    const QSize screen = screenSize();
    // The callback captures this and reads FitToScreen when it is called, not when it is created,
    // so it sees the value that the session holds at that moment.
    const bool loaded =
        session_.load([this, screen] { return side_->LoadSymbolButtons(session_.FitToScreen, screen.width()); });
    imageViewing_->DicomRoot = session_.DicomRoot;
    fillLists();
    applyCaptions();
    // After a failed load the side panel's categories, tab and descriptions are left out, but the
    // lists, captions and fields are still filled from whatever the session holds, and the window
    // stays usable.
    if (loaded) {
        side_->buildCategories();
        side_->DescriptionCategory = session_.DescriptionCategory;
        side_->showTab(session_.SidePanelTab);
        side_->LayoutDescriptionGrid(session_.FitToScreen, screen.width(), screen.height());
        side_->LoadDescriptions(side_->DescriptionCategory);
    }
    new FieldEntry(*this);
    refresh();
    qApp->installEventFilter(this);
}

DataRecord::~DataRecord() {
    qApp->removeEventFilter(this);
    // A newer window may have taken the slot meanwhile; only the window still registered there may
    // empty it.
    if (currentEditor() == this) currentEditor() = nullptr;
}

// Makes a button and files it in buttons_ under its enum value. applyState() walks that whole
// array, so each Button value has to be created through here. A null tip or key leaves that
// property of the control untouched.
QWidget* DataRecord::makeButton(Button b, const char* caption, const char* tip, const char* key, QWidget* parent) {
    QWidget* w = brisselButton(QString::fromLatin1(buttonName(b)), QString::fromUtf8(caption), parent);
    if (tip) component::setProperty(w, QStringLiteral("TipText"), QString::fromUtf8(tip));
    if (key) component::setProperty(w, QStringLiteral("Keys"), QString::fromLatin1(key));
    buttons_[static_cast<int>(b)] = w;
    return w;
}

// Creates the widgets, connects them, and applies the design layout at the end. The window must
// not be resized before this has run, because resizeEvent() reads the width of dcmtool_ and moves
// the panels made here.
void DataRecord::buildUi() {
    using layout::px;
    const QFont bandFont(QStringLiteral("宋体"), 9);
    auto panel = [this, &bandFont](const char* name, QWidget* parent) {
        auto* p = new drawpanel::DrawPanel(parent);
        p->setObjectName(QString::fromLatin1(name));
        p->setFont(bandFont);
        return p;
    };
    auto line = [](const char* name, QWidget* parent) {
        auto* l = new QWidget(parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setAutoFillBackground(true);
        return l;
    };

    // Toolbar: ten buttons at their design places, two separators.
    pictool_ = panel("Pictool", this);
    struct ToolButton {
        Button b;
        const char* caption;
        const char* tip;
        const char* key;
        int left;  // twips
        const char* command;
    };
    // A null key means that the button control gets no shortcut letter. The F2, F5 and F8 named in
    // three of the tips are handled in eventFilter() instead.
    const ToolButton tools[] = {
        {Button::ButtnNew, "新建报告", "新建报告(F2)", nullptr, 120, "new"},
        {Button::ButtnEnable, "修改报告", "修改报告(E)", "E", 1012, "modify"},
        {Button::ButtnDel, "删除报告", "删除报告(D)", "D", 1904, "delete"},
        {Button::ButtnCopy, "复制报告", "复制报告", nullptr, 2796, "copy"},
        {Button::ButtnPrint, "打印报告", "打印报告(P)", "P", 3688, "print"},
        {Button::ButtnClear, "清空数据", "清空数据(R)", "R", 4580, "clear"},
        {Button::ButtnSave, "保存报告", "保存报告(F5)", nullptr, 5475, "save"},
        {Button::Buttnmbzr, "载入模板", "载入模板(F8)", nullptr, 6795, "loadTemplate"},
        {Button::ButtnSwmb, "设为模板", "设为模板(L)", "L", 7680, "saveTemplate"},
        {Button::ButtnBack, "关 闭", "关 闭(Q)", "Q", 9000, "quit"},
    };
    for (const ToolButton& t : tools) {
        QWidget* w = makeButton(t.b, t.caption, t.tip, t.key, pictool_);
        component::setProperty(w, QStringLiteral("Persent"), 70);
        component::setProperty(w, QStringLiteral("Style"), 1);
        foundation::setCommandPicture(w, QString::fromLatin1(t.command), 32);
        component::setProperty(w, QStringLiteral("BorderStyleMove"), 1);
        component::setProperty(w, QStringLiteral("BorderStyleDown"), 1);
        w->setGeometry(px(t.left), px(60), px(870), px(870));
    }
    linetool1_ = line("Linetool1", pictool_);
    linetool1_->setGeometry(px(6570), px(120), 1, px(930 - 120));
    linetool2_ = line("Linetool2", pictool_);
    linetool2_->setGeometry(px(8760), px(120), 1, px(930 - 120));
    picbottom_ = panel("Picbottom", this);

    // The basic fields under "基本信息", the information view, the picture view, the pictures.
    picdata_ = panel("Picdata", this);
    picdataLine_ = line("PicdataLine", picdata_);
    pictitle_ = new QWidget(this);
    pictitle_->setObjectName(QStringLiteral("Pictitle"));
    picdata2_ = panel("Picdata2", this);
    picpic_ = panel("Picpic", this);
    rpt_ = panel("RptPictureBox", this);
    rptLine_ = line("RptPictureBoxLine", rpt_);

    QFont fieldFont(QStringLiteral("宋体"));
    fieldFont.setPointSizeF(10.5);
    fieldFont.setBold(true);
    // These adjustments are in pixels while the boxes are in twips, so they pass through tw()
    // before being added to a box. The side panel's offset is added after px() and needs no
    // conversion.
    const layout::ScreenAdjustment adjust = layout::screenHeightAdjustment(screenSize().height());
    // The field's kind selects the widget class, and other methods rely on that choice when they
    // cast the widget back. The place, label and parent panel come from kPlaces.
    for (const FieldInfo& s : fieldInfos()) {
        const FieldPlace& place = fieldPlace(s.field);
        QWidget* parent = place.onPatientPanel ? static_cast<QWidget*>(picdata_) : picdata2_;
        QWidget* w = nullptr;
        switch (s.kind) {
        case FieldKind::Text: w = new QLineEdit(parent); break;
        case FieldKind::Combo: w = new ListField(parent); break;
        case FieldKind::MultiLine: {
            auto* t = new QPlainTextEdit(parent);
            t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            w = t;
            break;
        }
        }
        w->setObjectName(QString::fromLatin1(s.objectName));
        // Fields start disabled; applyState() enables them once the session allows editing.
        w->setEnabled(false);
        w->setFont(fieldFont);
        QPalette fp = w->palette();
        fp.setColor(QPalette::Text, foundation::colorOf(0x808000));
        w->setPalette(fp);
        Box box = place.box;
        if (s.field == Field::Text15) box.height += layout::tw(adjust.text15Grow);
        if (s.field == Field::Text16) {
            box.top += layout::tw(adjust.text16Down);
            box.height += layout::tw(adjust.text16Grow);
        }
        w->setGeometry(px(box.left), px(box.top), px(box.width), px(box.height));
        fields_[index(s.field)] = w;
        if (!place.label) continue;
        auto* label = new QLabel(QString::fromUtf8(place.caption), parent);
        label->setObjectName(QString::fromLatin1(place.label));
        label->setFont(fieldFont);
        // Only the label of Text15 may wrap: its box is 495 twips high, where the other labels
        // have 255.
        label->setWordWrap(s.field == Field::Text15);
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, foundation::colorOf(place.required ? 0x0000C0 : 0xC00000));
        label->setPalette(lp);
        Box lbox = place.labelBox;
        if (s.field == Field::Text16) lbox.top += layout::tw(adjust.label17Down);
        label->setGeometry(px(lbox.left), px(lbox.top), px(lbox.width), px(lbox.height));
        // Labels are filed under their object name, because applyCaptions() looks them up by the
        // names that the session supplies.
        labels_[label->objectName()] = label;
    }
    // The filter on the application sees these three widgets as well, so an event that is let
    // through can pass eventFilter() twice. The second pass merely stores the same field name
    // again.
    for (Field f : {Field::Text14, Field::Text15, Field::Text16}) fieldWidget(f)->installEventFilter(this);
    // The identifiers can be longer than their fields: the whole value on hover.
    for (Field f : {Field::Text1, Field::Text8, Field::Text18})
        tipWholeTextWhenCut(static_cast<QLineEdit*>(fieldWidget(f)));

    // The side panel below the narrative fields.
    side_ = new SidePanel(picdata2_);
    side_->setGeometry(px(15), px(6480) + adjust.sidePanelDown, px(9840), px(2175));

    // Tabs of the two views.
    buttninfo_ = brisselButton(QStringLiteral("Buttninfo"), QStringLiteral("报告信息"), pictitle_);
    buttnpic_ = brisselButton(QStringLiteral("Buttnpic"), QStringLiteral("图像信息"), pictitle_);
    for (QWidget* tab : {buttninfo_, buttnpic_}) {
        component::setProperty(tab, QStringLiteral("Persent"), 0);
        component::setProperty(tab, QStringLiteral("RndRectX"), 3);
        component::setProperty(tab, QStringLiteral("RndRectY"), 3);
        component::setProperty(tab, QStringLiteral("BorderStyleMove"), 1);
        component::setProperty(tab, QStringLiteral("BorderStyleDown"), 1);
        component::setProperty(tab, QStringLiteral("Font"), bandFont);
    }
    buttninfo_->setGeometry(0, 0, px(3000), px(360));
    buttnpic_->setGeometry(px(3030), 0, px(3000), px(360));

    // Picture view: viewer, study tree and tool panel; placed by the panel's resize.
    dicomView_ = new dicomviewer::DicomView(picpic_);
    dicomView_->setObjectName(QStringLiteral("DicomView1"));
    dicomView_->setGeometry(3, 3, px(8055), px(8055));
    treeView1_ = new QTreeWidget(picpic_);
    treeView1_->setObjectName(QStringLiteral("TreeView1"));
    treeView1_->setHeaderHidden(true);
    treeView1_->setGeometry(px(7920), px(15), px(2115), px(3420));
    // The viewing object works on dicomView_, and the tree and tool panel are then tied to the
    // viewing object, so the three have to be created in this order.
    imageViewing_ = std::make_unique<ImageViewing>(dicomView_);
    imageViewing_->chooseFile = dialogFileChooser(this);
    imageViewing_->applyLoadSettings();
    connectStudyTree(treeView1_, *imageViewing_);
    dcmtool_ = buildPicdcmtool(*imageViewing_, picpic_);
    dcmtool_->setGeometry(px(7920), px(3450), px(2115), px(4695));
    QWidget* addpic = makeButton(Button::Addpic, "截图(F9)", nullptr, nullptr, picpic_);
    // Eight pixels narrower than the tool panel: layoutPicturePanel() puts the button 4 pixels in
    // from the left, which leaves 4 on the right.
    addpic->resize(dcmtool_->width() - 8, 24);

    // Picture column: the two buttons, the four pictures and their red selection frames.
    for (int i = 0; i < 4; ++i) {
        // Each frame starts 15 twips above and to the left of its picture and is 45 larger, so it
        // shows on all four sides. It is created before the picture and so lies under it. Slots
        // repeat every 2040 twips: frame 0 runs from 705 to 2730 and frame 1 starts at 2745.
        auto* frame = new OutlineFrame(foundation::colorOf(0x0000FF), rpt_);
        frame->setObjectName(QStringLiteral("ShapeSelR"));
        frame->setProperty("index", i);
        frame->setGeometry(px(180), px(705 + 2040 * i), px(2025), px(2025));
        frame->hide();
        shapeSelR_[i] = frame;
        auto* box = new QLabel(rpt_);
        box->setObjectName(QStringLiteral("Picload"));
        box->setProperty("index", i);
        box->setGeometry(px(195), px(720 + 2040 * i), px(1980), px(1980));
        box->setFrameShape(QFrame::Box);
        box->setScaledContents(true);
        picload_[i] = box;
        // The two line edits of a slot stay hidden and just carry values: applyPictures() writes
        // the slot's DICOM path and frame into them.
        txtdicompic_[i] = new QLineEdit(rpt_);
        txtdicompic_[i]->setObjectName(QStringLiteral("Txtdicompic"));
        txtdicompic_[i]->setProperty("index", i);
        txtdicompic_[i]->hide();
        txtdicomxh_[i] = new QLineEdit(rpt_);
        txtdicomxh_[i]->setObjectName(QStringLiteral("Txtdicomxh"));
        txtdicomxh_[i]->setProperty("index", i);
        txtdicomxh_[i]->hide();
    }
    // Captures by reference, including the local bandFont, so it may only be called while
    // buildUi() is running.
    auto pictureButton = [&](const char* name, const char* caption, const char* tip, int left) {
        QWidget* w = brisselButton(QString::fromLatin1(name), QString::fromUtf8(caption), rpt_);
        component::setProperty(w, QStringLiteral("TipText"), QString::fromUtf8(tip));
        component::setProperty(w, QStringLiteral("bRndRect"), false);
        component::setProperty(w, QStringLiteral("Persent"), 0);  // caption only
        component::setProperty(w, QStringLiteral("Font"), bandFont);
        w->setGeometry(px(left), px(360), px(495), px(255));
        return w;
    };
    buttnPicDel_ = pictureButton("ButtnPicDel", "删除", "删除", 120);
    buttnPicDcm_ = pictureButton("ButtnPicDcm", "DCM", "查看相关DCM文件", 660);

    // The resize handlers are connected after the panels' children exist, because
    // layoutInfoPanel() and layoutPicturePanel() use side_, the viewer, the tree, the tool panel
    // and the capture button without testing them for null.
    connect(pictool_, &drawpanel::DrawPanel::Resize, this, [this] { foundation::DrawToolLine(*pictool_); });
    connect(picbottom_, &drawpanel::DrawPanel::Resize, this, [this] { foundation::PaintBottomGradient(*picbottom_); });
    connect(picdata_, &drawpanel::DrawPanel::Resize, this, [this] { fitColumn(*picdata_, picdataLine_); });
    connect(rpt_, &drawpanel::DrawPanel::Resize, this, [this] { fitColumn(*rpt_, rptLine_); });
    connect(picdata2_, &drawpanel::DrawPanel::Resize, this, &DataRecord::layoutInfoPanel);
    connect(picpic_, &drawpanel::DrawPanel::Resize, this, &DataRecord::layoutPicturePanel);

    // Connects a control's Click event, whose arguments are ignored. The handler is copied into
    // the connection, so a temporary lambda may be passed.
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
        // Clicking the tab already shown does nothing. A real change goes through run(), so text
        // typed so far reaches the record before refresh() writes the record back to the fields.
        if (session_.ViewMode != 0) run([this] { session_.ViewMode = 0; });
    });
    on(buttnpic_, [this] {
        if (session_.ViewMode != 1) run([this] { session_.ViewMode = 1; });
    });

    // Writing aids: the narrative fields' changes look up words; clicks insert.
    auto* text14 = static_cast<QLineEdit*>(fieldWidget(Field::Text14));
    // textEdited comes from the user's typing and not from setText(), so loading a report starts
    // no lookup. textChanged comes from both and is used just to fold the suggestions away when
    // the field becomes empty.
    connect(text14, &QLineEdit::textEdited, this, [this] { lookupWords(Field::Text14); });
    connect(text14, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.isEmpty()) side_->collapseSuggestions();
    });
    // QPlainTextEdit has no signal for user edits alone, so settingText_ tells the two apart:
    // while the code itself writes the field no word is looked up, and only an emptied field has
    // an effect.
    for (Field f : {Field::Text15, Field::Text16}) {
        connect(static_cast<QPlainTextEdit*>(fieldWidget(f)), &QPlainTextEdit::textChanged, this, [this, f] {
            if (!settingText_) lookupWords(f);
            else if (fieldText(f).isEmpty()) side_->collapseSuggestions();
        });
    }
    connect(side_, &SidePanel::wordClicked, this, &DataRecord::insertWord);
    connect(side_, &SidePanel::phraseChosen, this, &DataRecord::InsertPhrase);

    panels_ = layout::designPanels();
    resize(px(15240), px(10590));
    applyPanels();
}

// Copies panels_ to the widgets. Code that moves a panel should change panels_ and then call this,
// since a direct setGeometry() would be undone by the next call.
void DataRecord::applyPanels() {
    using layout::px;
    auto place = [](QWidget* w, const Box& b) { w->setGeometry(px(b.left), px(b.top), px(b.width), px(b.height)); };
    place(pictool_, panels_.Pictool);
    place(picbottom_, panels_.Picbottom);
    place(picdata_, panels_.Picdata);
    place(pictitle_, panels_.Pictitle);
    place(picdata2_, panels_.Picdata2);
    place(picpic_, panels_.Picpic);
    place(rpt_, panels_.RptPictureBox);
}

// The layout gets both the client size and the outer size with the window's borders, converted to
// twips. The panels' own Resize signals then arrange what is inside them.
void DataRecord::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    using layout::tw;
    const QRect outer = frameGeometry();
    layout::layoutWindow(panels_, {tw(width()), tw(height()), tw(outer.width()), tw(outer.height())},
                         session_.FitToScreen, session_.ViewMode, dcmtool_->width());
    applyPanels();
}

// Redraws the frame for the new size and then stretches the contents. Width and height are handled
// apart, so a layout may change one and leave the other as it was.
void DataRecord::layoutInfoPanel() {
    foundation::DrawOpenFrame(*picdata2_, 0, 198);
    const layout::InfoLayout l =
        layout::layoutInfoPanel(picdata2_->width(), picdata2_->height(), side_->y(), session_.FitToScreen);
    if (l.widen) {
        side_->resize(l.sidePanelWidth, side_->height());
        if (l.narrativeRight > 0)
            for (Field f : {Field::Text15, Field::Text16}) {
                // The fields keep their left edge and end at narrativeRight: with a right edge of
                // 660 and x at 80 the width becomes 580. max() stops a negative width, and a right
                // edge of 0 or less skips the fields altogether.
                QWidget* w = fieldWidget(f);
                w->resize(std::max(0, l.narrativeRight - w->x()), w->height());
            }
    }
    if (l.heighten) side_->resize(side_->width(), l.sidePanelHeight);
}

// Places the tree, tool panel, viewer and capture button for the panel's size and draws the
// separators. The viewer is kept square, and sizes that would turn negative on a small panel
// become 0.
void DataRecord::layoutPicturePanel() {
    foundation::DrawOpenFrame(*picpic_, 203, 400);
    const int sw = picpic_->width(), sh = picpic_->height();
    const layout::PicpicLayout l =
        layout::layoutPicpic(sw, sh, dcmtool_->width(), treeView1_->width(), treeView1_->height());
    treeView1_->move(l.toolLeft, treeView1_->y());
    dcmtool_->setGeometry(l.toolLeft, dcmtool_->y(), dcmtool_->width(), std::max(0, l.dcmtoolHeight));
    dicomView_->setGeometry(3, 3, std::max(0, l.viewerSide), std::max(0, l.viewerSide));
    QWidget* addpic = button(Button::Addpic);
    // The button is placed from the tool panel's new geometry, so the panel must be moved first.
    // It is a sibling of that panel, not its child, and without raise() could be covered by it.
    addpic->move(l.toolLeft + 4, dcmtool_->geometry().bottom() - addpic->height() - 4);
    addpic->raise();
    // The pen colour has to be set before the two separator lines are drawn.
    picpic_->setForeColor(foundation::colorOf(foundation::SkinPalette[foundation::FrameColor]));
    picpic_->Line(sw - treeView1_->width() - 1, l.treeSeparatorY, sw, l.treeSeparatorY);
    picpic_->Line(l.columnSeparatorX, 0, l.columnSeparatorX, sh);
}

// Colours come first and drawing second, because setting a panel's back colour clears what was
// drawn on it. The title bands, lines and frames therefore have to be drawn again after each
// change of skin.
void DataRecord::applySkin() {
    using namespace foundation;
    const auto colour = [](PaletteSlot slot) { return colorOf(SkinPalette[slot]); };
    setBackground(this, SkinPalette[FormBackColor]);
    setBackground(pictitle_, SkinPalette[FormBackColor]);
    pictool_->setBackColor(colour(ToolbarBackColor));
    for (drawpanel::DrawPanel* p : {picpic_, picdata_, picdata2_, rpt_}) p->setBackColor(colour(PanelBackColor));
    side_->applySkin();
    for (QWidget* l : {linetool1_, linetool2_}) setLineColour(l, SkinPalette[FrameColor]);
    for (QLabel* box : picload_) setBackground(box, SkinPalette[PanelBackColor]);

    DrawToolLine(*pictool_);
    TitleBandOptions band;
    band.bottomEdge = false;
    DrawGradientTitle(*picdata_, QStringLiteral("基本信息"), band);
    setLineColour(picdataLine_, SkinPalette[FrameColor]);
    // The same options object serves both titles: the first is drawn without the picture rules,
    // the second with them, and both without a bottom edge.
    band.pictureRules = true;
    DrawGradientTitle(*rpt_, QStringLiteral("报告图像"), band);
    setLineColour(rptLine_, SkinPalette[FrameColor]);
    PaintBottomGradient(*picbottom_);
    // The two view panels were cleared by their back colour: their frames again.
    layoutInfoPanel();
    layoutPicturePanel();

    for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnSave, Button::ButtnDel, Button::ButtnPrint,
                     Button::Buttnmbzr, Button::ButtnSwmb, Button::ButtnBack, Button::ButtnCopy})
        applyToolbarButtonScheme(button(b));
    for (QWidget* b : {button(Button::Addpic), buttnPicDel_, buttnPicDcm_}) applyDialogButtonScheme(b);
    applyToolbarButtonScheme(button(Button::ButtnClear));
    for (QWidget* tab : {buttninfo_, buttnpic_}) {
        component::setProperty(tab, QStringLiteral("bordercolor"), static_cast<int>(SkinPalette[FrameColor]));
        for (const char* name : {"ColorFnormal", "ColorFmove", "ColorFdown"})
            component::setProperty(tab, QString::fromLatin1(name), static_cast<int>(SkinPalette[ButtonCaptionColor]));
    }
    applyPicdcmtoolSkin(dcmtool_);
}

// Items are added to whatever a list already holds, so a second call would double them. It has to
// follow session_.load(), and the fields named here must be combo boxes because the cast is
// unchecked.
void DataRecord::fillLists() {
    const DictionaryLists& l = session_.lists;
    auto combo = [this](Field f) { return static_cast<QComboBox*>(fieldWidget(f)); };
    combo(Field::ComboAge)->addItems({QStringLiteral("岁"), QStringLiteral("月"), QStringLiteral("天")});
    combo(Field::Text3)->addItems({QStringLiteral("男"), QStringLiteral("女")});
    // The id is stored as the item's data beside the visible name.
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
    // A caption whose label name is not in labels_ is skipped.
    for (const auto& [label, caption] : session_.captions)
        if (auto it = labels_.find(label); it != labels_.end()) it->second->setText(caption);
}

// Tries the three widget kinds in turn; a widget of some other kind reads as an empty string.
QString DataRecord::fieldText(Field f) const {
    QWidget* w = fieldWidget(f);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText();
    return QString();
}

// Writes text from the program's side, with settingText_ raised so that the change starts no word
// lookup. Equal text is not written again, which avoids needless change signals and, in the
// multi-line fields, the loss of caret and undo history.
void DataRecord::setFieldText(Field f, const QString& text) {
    QWidget* w = fieldWidget(f);
    const bool was = std::exchange(settingText_, true);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text() != text) e->setText(text);
        // Puts the caret at the start so that a value longer than the field shows its beginning.
        e->setCursorPosition(0);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->currentText() != text) c->setEditText(text);
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
        if (t->toPlainText() != text) t->setPlainText(text);
    }
    // Restores the former value rather than false, so a nested call does not lower the flag for
    // its caller.
    settingText_ = was;
}

// Overwrites the record with what the widgets show. It has to run before the session acts on the
// report, or typed text would be missing from the record and then be erased by refresh().
void DataRecord::pullFields() {
    for (const FieldInfo& s : fieldInfos()) session_.record[s.field] = fieldText(s.field);
}

// Asking has a side effect: the record is brought up to date with the widgets first, so that the
// comparison covers text typed just now.
bool DataRecord::holdsUnsavedInput() {
    pullFields();
    return session_.changedSinceStarted(relatedLookupField_);
}

// Shows the session's state in the widgets, overwriting the fields with the record. The exchange
// stores the session's new picturesEmptied value and compares the old one with it; it stands first
// in the condition so that it runs each time. A selection is also dropped when its slot has lost
// its picture, and this must happen before applySelection() draws it.
void DataRecord::refresh() {
    for (const FieldInfo& s : fieldInfos()) setFieldText(s.field, session_.record[s.field]);
    applyState();
    applyPictures();
    // Emptying the slots (New, Delete, a report opened) hides the frame.
    if (std::exchange(picturesEmptied_, session_.picturesEmptied) != session_.picturesEmptied ||
        (pictureSelection_.shown >= 0 && session_.pictureSlots[pictureSelection_.shown].tag.isEmpty()))
        pictureSelection_ = PictureSelection{};
    applySelection();
    applyStudyTree();
    applyView();
}

void DataRecord::applyState() {
    // Text12 stays disabled whatever the session allows; the other fields follow fieldsEnabled()
    // together.
    for (const FieldInfo& s : fieldInfos())
        fieldWidget(s.field)->setEnabled(s.field != Field::Text12 && session_.fieldsEnabled());
    for (int i = 0; i < kButtonCount; ++i)
        component::setProperty(buttons_[i], QStringLiteral("Enabled"), session_.isEnabled(static_cast<Button>(i)));
}

void DataRecord::applyPictures() {
    for (int i = 0; i < 4; ++i) {
        const PictureSlot& s = session_.pictureSlots[i];
        // The tag is the path of the picture file. An empty tag skips loading, and a file that
        // cannot be read gives a null pixmap, so the slot appears empty in both cases.
        const QPixmap pixmap = s.tag.isEmpty() ? QPixmap() : QPixmap(s.tag);
        picload_[i]->setPixmap(pixmap);
        picload_[i]->setProperty("Tag", s.tag);
        txtdicompic_[i]->setText(s.dicomPath);
        txtdicomxh_[i]->setText(s.frame);
    }
}

// Rebuilds the tree only when the root's stored key differs from the session's, so a refresh keeps
// the user's expanded branches. The buildStudyTree hook must store the same key in its root's
// UserRole, or the tree is rebuilt on each refresh.
void DataRecord::applyStudyTree() {
    const QString key = session_.studyRootKey;
    QTreeWidgetItem* top = treeView1_->topLevelItem(0);
    const QString shown = top ? top->data(0, Qt::UserRole).toString() : QString();
    if (key == shown) return;
    treeView1_->clear();
    if (key.isEmpty()) return;
    if (hooks().buildStudyTree) {
        // The first three characters of the key are a prefix and the rest is the number: a prefix
        // followed by 42 passes 42. A rest that is not a number passes 0. If the hook adds
        // nothing, a bare root is made below.
        hooks().buildStudyTree(treeView1_, key.mid(3).toLongLong());
        if (treeView1_->topLevelItemCount() > 0) return;
    }
    auto* item = new QTreeWidgetItem(treeView1_, {QStringLiteral("图象信息")});
    item->setData(0, Qt::UserRole, key);
}

void DataRecord::applyView() {
    const int view = session_.ViewMode;
    // Any other view number leaves tabs and panels as they are.
    if (view != 0 && view != 1) return;
    setTabColours(view == 0 ? buttnpic_ : buttninfo_, layout::unselectedViewTab());
    setTabColours(view == 0 ? buttninfo_ : buttnpic_, layout::selectedViewTab());
    picdata2_->setVisible(view == 0);
    picpic_->setVisible(view == 1);
    // With FitToScreen 0 the place of the picture column depends on the view, so switching views
    // has to move the panels too.
    if (session_.FitToScreen == 0) {
        layout::placePictureColumn(panels_, 0, view);
        applyPanels();
    }
}
// Carries out the focus wish that a session command left behind. It belongs after refresh(),
// because a field that the command has just unlocked is enabled there, and a field still disabled
// is not focused.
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

// The common path for commands on the session. Typed text is pulled in first, the command changes
// the session alone, and refresh() copies the outcome back to the widgets. A command that wrote
// straight to a field widget would see its text replaced by the record's.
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
        // Read inside the command, right after newReport(), so the viewer is cleared only if the
        // fields are open for editing at that point.
        started = session_.fieldsEnabled();
    });
    if (started && hooks().clearViewer) hooks().clearViewer(*this);
}

void DataRecord::ButtnEnable_Click() { run([this] { session_.modify(); }); }
bool DataRecord::ButtnSave_Click() {
    // Taken before the save, because the session may lock the fields during it; the change from
    // editing to locked is what marks the end of the edit below.
    const bool editing = session_.fieldsEnabled();
    bool saved = false;
    run([this, &saved] { saved = session_.save(); });
    // Saved: back to read-only, the suggestions emptied and collapsed.
    if (editing && !session_.fieldsEnabled()) {
        side_->clearSuggestionCaptions();
        side_->collapseSuggestions();
    }
    return saved;
}

void DataRecord::ButtnDel_Click() {
    // The session reports no result here, so a deletion is recognised by the report id going from
    // filled to empty. If the id stays, the viewer keeps its image.
    const QString before = session_.ReportId;
    run([this] { session_.deleteReport(); });
    if (!before.isEmpty() && session_.ReportId.isEmpty() && hooks().clearViewer) hooks().clearViewer(*this);
}

void DataRecord::ButtnPrint_Click() { run([this] { session_.print(); }); }

void DataRecord::captureImage() {
    // A negative result means that no slot was filled. Only the picture slots are shown again,
    // without run(), so the text fields are neither read nor rewritten.
    if (capturePicture(session_, fieldWidget(Field::Text1)->isEnabled(), *imageViewing_) >= 0) applyPictures();
}

void DataRecord::applySelection() {
    for (int i = 0; i < 4; ++i) {
        // At most one frame shows; with shown at -1 no index matches and all four are hidden.
        shapeSelR_[i]->setVisible(pictureSelection_.shown == i);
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
    // The callback lets the reopening switch to the picture view. It goes through run() so that
    // unsaved typing is kept, and does nothing if that view is already open.
    reopenPictureSource(session_, pictureSelection_, *imageViewing_, [this] {
        if (session_.ViewMode != 1) run([this] { session_.ViewMode = 1; });
    });
}

void DataRecord::clearImage() {
    dicomView_->clear();
    imageViewing_->setIndicatorEmpty();
}

// ---- writing aids ----

namespace {
// True only for an enabled line edit or multi-line edit that is not read-only; null and combo
// boxes give false.
bool writable(QWidget* w) {
    if (!w || !w->isEnabled()) return false;
    if (auto* e = qobject_cast<QLineEdit*>(w)) return !e->isReadOnly();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return !t->isReadOnly();
    return false;
}
}  // namespace

// Returns the text with the start and length of the selection, or with the caret and length 0 when
// nothing is selected. With "cd" selected in "abcdef" the numbers are 2 and 2.
FieldText DataRecord::fieldSelection(Field f) const {
    QWidget* w = fieldWidget(f);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->hasSelectedText())
            return {e->text(), e->selectionStart(), static_cast<int>(e->selectedText().size())};
        return {e->text(), e->cursorPosition(), 0};
    }
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
        const QTextCursor c = t->textCursor();
        return {t->toPlainText(), c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    }
    return {fieldText(f), 0, 0};
}

// Replaces the field's text and puts the caret where the insertion left it. settingText_ is raised
// meanwhile, so inserting a word does not start a lookup for the new text.
void DataRecord::writeField(Field f, const FieldText& value) {
    QWidget* w = fieldWidget(f);
    const bool was = std::exchange(settingText_, true);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(value.text);
        e->setCursorPosition(value.caret);
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
        t->setPlainText(value.text);
        QTextCursor c = t->textCursor();
        // characterCount() includes the closing paragraph mark, so a text of 5 characters counts 6
        // and the last valid caret position is 5. A caret beyond that is moved back to the end.
        c.setPosition(std::min(value.caret, static_cast<int>(t->document()->characterCount()) - 1));
        t->setTextCursor(c);
    }
    settingText_ = was;
}

// Uses the remembered name instead of the current focus, since a click in the side panel may
// already have moved the focus away. Before a narrative field has had the focus there is no
// target.
std::optional<Field> DataRecord::focusedNarrative() const {
    if (FocusedField == QLatin1String("Text14")) return Field::Text14;
    if (FocusedField == QLatin1String("Text15")) return Field::Text15;
    if (FocusedField == QLatin1String("Text16")) return Field::Text16;
    return std::nullopt;
}

// Looks up terms for the text up to the caret and shows them in the side panel. An empty field, no
// usable query or a failed lookup folds the suggestions away; a disabled field or a caret at the
// very start leaves them as they are.
void DataRecord::lookupWords(Field f) {
    const QString text = fieldText(f);
    if (text.isEmpty()) {
        side_->collapseSuggestions();
        return;
    }
    if (!fieldWidget(f)->isEnabled()) return;
    const FieldText at = fieldSelection(f);
    if (at.caret == 0) return;
    // New typing starts a new word, so the next suggestion clicked counts as the first one
    // inserted.
    WordInserted = false;
    side_->clearSuggestionCaptions();
    const auto query = termQuery(QString::fromLatin1(fieldInfo(f).objectName), text, at.caret);
    const auto terms = query ? lookupTerms(*query) : std::nullopt;
    if (!terms) {
        side_->collapseSuggestions();
        return;
    }
    side_->showSuggestions(*terms);
}

// Puts a clicked suggestion into the last focused narrative field. WordInserted tells
// insertSuggestion() whether another word has gone in since the last lookup, and so it is set only
// after the call.
void DataRecord::insertWord(const QString& word) {
    if (!session_.fieldsEnabled()) return;
    const auto f = focusedNarrative();
    if (!f) {
        WordInserted = true;
        return;
    }
    // A field that takes no typing takes no word either.
    if (!writable(fieldWidget(*f))) return;
    // The focus goes back before the selection is read. Qt::OtherFocusReason matters: a tab reason
    // would select the whole of a line edit, and the word would then replace it.
    fieldWidget(*f)->setFocus(Qt::OtherFocusReason);
    writeField(*f, insertSuggestion(fieldSelection(*f), word, WordInserted));
    WordInserted = true;
}

void DataRecord::InsertPhrase(const QString& phrase) {
    // Text14 serves as the test for whether the report is open for editing, since refresh()
    // enables the three narrative fields together.
    if (!fieldWidget(Field::Text14)->isEnabled()) return;
    const auto f = focusedNarrative();
    if (!f || !writable(fieldWidget(*f))) return;
    fieldWidget(*f)->setFocus(Qt::OtherFocusReason);
    // The field holds its breaks as LF: a phrase stored with CR LF goes in as the same lines, and
    // the caret is counted in the field's own characters.
    writeField(*f, insertPhrase(fieldSelection(*f), storedtext::withLineFeeds(phrase)));
}

// Installed on the application, so it sees events for objects in other windows too and returns
// false for what it does not handle. Returning true ends the event before the widget gets it.
bool DataRecord::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        for (Field f : {Field::Text14, Field::Text15, Field::Text16}) {
            if (watched != fieldWidget(f)) continue;
            FocusedField = QString::fromLatin1(fieldInfo(f).objectName);
            // Tabbing into a line edit selects its whole text; that selection is not the
            // user's and must not be replaced by the next insertion: focus it as a click would.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (qobject_cast<QLineEdit*>(fieldWidget(f)) &&
                (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                 reason == Qt::ShortcutFocusReason)) {
                QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
                // The substitute event passes through this filter again, but its reason no longer
                // matches, so it reaches the widget normally. Returning true then drops the
                // original.
                QCoreApplication::sendEvent(watched, &plain);
                return true;
            }
        }
        return false;
    }
    // Pressing on a picture selects its slot, and releasing over it opens the picture. Qt sends
    // the release to the widget that was pressed, so dragging off the picture first fails the
    // rectangle test and opens nothing. The event is passed on in either case.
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
    // Restricts the function keys to this window: a dialog is a window of its own, so F5 pressed
    // there does not save the report. Key events for objects that are not widgets are ignored as
    // well.
    if (!w || w->window() != this) return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_F2:
        // The keys follow the state of their buttons; while a button is disabled the key goes on
        // to the focused widget.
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
        // Works in the picture view only. There the key is used up even if no capture hook is set.
        if (session_.ViewMode != 1) return false;
        if (hooks().capture) hooks().capture(*this);
        return true;
    default:
        return false;
    }
}

bool DataRecord::event(QEvent* e) {
    // Activating or showing the window sets the tab colours and the visible panel again from the
    // session.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) applyView();
    return QWidget::event(e);
}

// The fields are pulled first so that the session judges the text as it stands on screen. The side
// panel's settings are stored even when closing is refused. After a refusal refresh() shows
// whatever the session holds by then, and applyFocus() moves to the field it asked for, if there
// is one.
void DataRecord::closeEvent(QCloseEvent* event) {
    pullFields();
    const bool close = session_.confirmClose();
    session_.SidePanelTab = side_->tab();
    session_.DescriptionCategory = side_->DescriptionCategory;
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
