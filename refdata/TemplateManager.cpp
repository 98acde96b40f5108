#include "TemplateManager.h"

#include "DictionaryMember.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "dialogs/MessageBox.h"

namespace refdata {

using dialogs::Buttons;
using dialogs::Icon;
using foundation::ExecuteSQL;
using foundation::QueryRecords;
using foundation::StatusCollection;

namespace {
const QString kError = QStringLiteral("错误");
const QString kChooseVessel = QStringLiteral("请在部位列表中选择所属造影血管");
// The list shows each template's diagnosis opinion, as its header says.
constexpr int kOpinionColumn = 6;

void showError(const QString& text, const QString& title = kError) {
    dialogs::messageBox(text, Icon::Critical, Buttons::Ok, title);
}
bool rightHeld() { return foundation::UserRights[5]; }
QVariant textOrNull(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }
}  // namespace

TemplateTexts appendTemplate(const TemplateTexts& editor, const TemplateTexts& tmpl) {
    auto join = [](const QString& old, const QString& separator, const QString& added) {
        return old.isEmpty() ? added : old + separator + added;
    };
    return {join(editor.vessel, QStringLiteral(","), tmpl.vessel), join(editor.name, QStringLiteral("  "), tmpl.name),
            join(editor.signs, QStringLiteral("\r\n\r\n"), tmpl.signs),
            join(editor.opinion, QStringLiteral("\r\n"), tmpl.opinion)};
}

void TemplateManager::open() {
    LoadFieldCaptions();
    newEnabled = rightHeld();  // every caller opens it so; the other commands wait for a template

    const StatusCollection parts = QueryRecords(QStringLiteral("select * from bodypart order by partid"));
    if (!parts.ok() && parts.errorNumber() != StatusCollection::kNoRows) {
        showError(parts.errorText());
    } else if (parts.ok()) {
        const auto rs = parts.data();
        for (int r = 0; r < rs->RecordCount(); ++r)
            tree.append({QStringLiteral("ro") + rs->text(r, 0), rs->text(r, 1), {}});
        const StatusCollection classes = QueryRecords(QStringLiteral(
            "select a.assortid,a.assortname,b.partid from assortpart a, bodypart b where a.partid=b.partid "
            "order by a.assortid"));
        if (!classes.ok() && classes.errorNumber() != StatusCollection::kNoRows) showError(classes.errorText());
        if (classes.ok()) {
            const auto cs = classes.data();
            for (int r = 0; r < cs->RecordCount(); ++r)
                for (TemplateNode& v : tree)
                    if (v.key == QStringLiteral("ro") + cs->text(r, 2))
                        v.children.append({QStringLiteral("xu") + cs->text(r, 0), cs->text(r, 1), {}});
        }
    }

    const StatusCollection list = QueryRecords(QStringLiteral("select * from bodypart"));
    if (list.ok()) {
        const auto rs = list.data();
        for (int r = 0; r < rs->RecordCount(); ++r) vessels.append({rs->text(r, 1), rs->value(r, 0).toLongLong()});
    } else if (list.errorNumber() != StatusCollection::kNoRows) {
        showError(list.errorText());
    }
}

// The captions name the fields as the report items do; without the 25 items the design captions stay.
void TemplateManager::LoadFieldCaptions() {
    const StatusCollection items = QueryRecords(QStringLiteral("select * from bgxm order by xmid"));
    if (!items.ok()) {
        if (items.errorNumber() != StatusCollection::kNoRows) showError(items.errorText());
        return;
    }
    const auto it = items.data();
    if (it->RecordCount() != 25) {
        showError(QStringLiteral("打印项目设置错误"));
        return;
    }
    captions = {it->text(16, 1), it->text(20, 1), it->text(18, 1), it->text(19, 1)};
}

void TemplateManager::clearList() {
    rows = {QStringList{QString(), QString()}};
    filled = false;
    selectedRow = 1;
}

void TemplateManager::setTexts(const QString& name, const QString& signs, const QString& opinion) {
    text1 = name;
    text2 = signs;
    text3 = opinion;
}

// Fields locked, the commands of a shown template on.
void TemplateManager::browsing() {
    fieldsEnabled = listsEnabled = false;
    newEnabled = modifyEnabled = deleteEnabled = rightHeld();
    loadEnabled = true;
    saveEnabled = false;
    EditState.clear();
}

void TemplateManager::clickNode(const QString& key) {
    focus.clear();
    clearList();
    if (key.size() < 3) return;
    const qint64 id = key.mid(2).toLongLong();
    const StatusCollection s =
        key.startsWith(QLatin1String("ro"))
            ? QueryRecords(QStringLiteral("select a.* from templet a, assortpart b where a.assortid=b.assortid and "
                                          "b.partid=? order by a.mbid"),
                           {id})
            : QueryRecords(QStringLiteral("select * from templet where assortid=? order by mbid"), {id});
    if (!s.ok() && s.errorNumber() != StatusCollection::kNoRows) return showError(s.errorText());
    if (!s.ok()) return showNothing();
    const auto rs = s.data();
    rows.clear();
    for (int r = 0; r < rs->RecordCount(); ++r) rows.append({rs->text(r, 0), rs->text(r, kOpinionColumn)});
    filled = true;
    ShowSelectedTemplate(1);
}

void TemplateManager::ShowSelectedTemplate(int row) {
    if (row < 1 || row > rows.size()) return;
    selectedRow = row;
    if (rows[row - 1].value(0).isEmpty()) return;
    currentId = rows[row - 1].value(0).toLongLong();
    const StatusCollection s = QueryRecords(
        QStringLiteral("select a.*,b.assortname,c.partname,c.partid from templet a, assortpart b, bodypart c "
                       "where a.assortid=b.assortid and b.partid=c.partid and a.mbid=?"),
        {currentId});
    if (!s.ok()) {
        if (s.errorNumber() != StatusCollection::kNoRows) showError(s.errorText());
        return;
    }
    const auto rs = s.data();
    // The vessel and the classification are chosen by their keys, never by their names.
    vesselText = rs->text(0, 10);
    int vessel = -1;
    for (int i = 0; i < vessels.size() && vessel < 0; ++i)
        if (vessels[i].id == rs->value(0, 11).toLongLong()) vessel = i;
    chooseVessel(vessel);
    vesselText = rs->text(0, 10);
    classificationText = rs->text(0, 9);
    int cls = -1;
    for (int i = 0; i < classifications.size() && cls < 0; ++i)
        if (classifications[i].id == rs->value(0, 1).toLongLong()) cls = i;
    chooseClassification(cls);
    classificationText = rs->text(0, 9);
    setTexts(rs->text(0, 4), rs->text(0, 5), rs->text(0, 6));
    browsing();
}

void TemplateManager::chooseVessel(int index) {
    vesselIndex = index >= 0 && index < vessels.size() ? index : -1;
    if (vesselIndex < 0) return;
    vesselText = vessels[vesselIndex].text;
    const StatusCollection s =
        QueryRecords(QStringLiteral("select * from assortpart where partid=?"), {vessels[vesselIndex].id});
    if (!s.ok() && s.errorNumber() != StatusCollection::kNoRows) return showError(s.errorText());
    classifications.clear();
    classificationIndex = -1;
    classificationText.clear();
    if (!s.ok()) return;
    const auto rs = s.data();
    for (int r = 0; r < rs->RecordCount(); ++r)
        classifications.append({rs->text(r, 1), rs->value(r, 0).toLongLong()});
}

void TemplateManager::chooseClassification(int index) {
    classificationIndex = index >= 0 && index < classifications.size() ? index : -1;
    if (classificationIndex >= 0) classificationText = classifications[classificationIndex].text;
}

// Five empty locked fields, no current template, only New (with the right).
void TemplateManager::showNothing() {
    emptyFields();
    currentId = 0;
    fieldsEnabled = listsEnabled = false;
    newEnabled = rightHeld();
    modifyEnabled = deleteEnabled = loadEnabled = saveEnabled = false;
}

void TemplateManager::emptyFields() {
    vesselText.clear();
    classificationText.clear();
    vesselIndex = classificationIndex = -1;
    setTexts({}, {}, {});
}

// Fields open for typing, the focus in the DSA signs, only Save on.
void TemplateManager::editing(const QString& state) {
    fieldsEnabled = listsEnabled = true;
    focus = QStringLiteral("Text2");
    EditState = state;
    newEnabled = modifyEnabled = deleteEnabled = loadEnabled = false;
    saveEnabled = true;
}

void TemplateManager::New() {
    emptyFields();
    editing(QStringLiteral("insert"));
}

void TemplateManager::Modify() {
    focus.clear();
    if (currentId == 0) return showError(QStringLiteral("没有符合条件的数据记录"));
    editing(QStringLiteral("update"));
}

void TemplateManager::Save() {
    focus.clear();
    if (EditState.isEmpty()) return showError(QStringLiteral("数据已经保存"));
    auto refuse = [this](const QString& text, const char* field) {
        showError(text);
        focus = QString::fromLatin1(field);
    };
    if (text2.isEmpty()) return refuse(QStringLiteral("DSA征象不能为空,请输入"), "Text2");
    if (text3.isEmpty()) return refuse(QStringLiteral("诊疗建议不能为空,请输入"), "Text3");
    // A list's text typed instead of chosen is refused and removed.
    if (vesselIndex < 0 || vesselText.isEmpty() || vesselText != vessels[vesselIndex].text) {
        vesselText.clear();
        return refuse(kChooseVessel, "Combopart");
    }
    if (classificationIndex < 0 || classificationText.isEmpty() ||
        classificationText != classifications[classificationIndex].text) {
        classificationText.clear();
        return refuse(kChooseVessel, "Comboassort");
    }

    const QVariantList values{classifications[classificationIndex].id, textOrNull(text1), textOrNull(text2),
                              textOrNull(text3)};
    const bool insert = EditState == QLatin1String("insert");
    const StatusCollection s =
        insert ? ExecuteSQL(QStringLiteral("insert into templet(assortid,checkname,checksymptom,checkconclusion) "
                                           "values(?,?,?,?)"),
                            values)
               : ExecuteSQL(QStringLiteral("update templet set assortid=?,checkname=?,checksymptom=?,"
                                           "checkconclusion=? where mbid=?"),
                            values + QVariantList{currentId});
    if (!s.ok()) return showError(s.errorText());
    if (!insert && !changedRows()) return showError(kRowGone);

    if (insert) {
        const QStringList row{QString::number(foundation::LastInsertId()), text3};
        if (!filled) {
            rows[0] = row;
            filled = true;
        } else {
            rows.append(row);
        }
        selectedRow = rows.size();
        ShowSelectedTemplate(selectedRow);
    } else {
        rows[selectedRow - 1][1] = text3;
    }
    currentId = rows[selectedRow - 1].value(0).toLongLong();
    browsing();
}

void TemplateManager::Delete() {
    focus.clear();
    if (currentId == 0) return showError(QStringLiteral("请选择你要删除的模板"), QStringLiteral("系统错误"));
    const QString question = QStringLiteral("你将删除自动编号为 ") + QString::number(currentId) +
                             QStringLiteral(" 的模板,删除后将不能恢复.请确认是否删除?");
    if (dialogs::messageBox(question, Icon::None, Buttons::OkCancel, QStringLiteral("提示")) != dialogs::Answer::Ok)
        return;
    const StatusCollection s = ExecuteSQL(QStringLiteral("delete from templet where mbid=?"), {currentId});
    if (!s.ok()) return showError(s.errorText(), QStringLiteral("系统错误"));
    if (!changedRows()) return showError(kRowGone, QStringLiteral("系统错误"));
    if (rows.size() == 1) {
        clearList();
        showNothing();
    } else {
        rows.remove(selectedRow - 1);
        ShowSelectedTemplate(std::min<int>(selectedRow, rows.size()));
    }
    EditState.clear();
}

}  // namespace refdata
