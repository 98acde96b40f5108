#include "ReportLoader.h"

#include "Mmain.h"
#include "ModADOconnect.h"
#include "PictureSlots.h"
#include "ReportStore.h"
#include "dialogs/MessageBox.h"

namespace editor {

using dialogs::Buttons;
using dialogs::Icon;
using foundation::CurrentUserName;
using foundation::UserRights;

namespace {
const QString kSystemErrorTitle = QStringLiteral("系统错误");
const QString kTipTitle = QStringLiteral("提示");

bool refuse(const QString& text) {
    dialogs::messageBox(text, Icon::Information, Buttons::Ok, kTipTitle);
    return false;
}
bool requireEditRight() { return foundation::requireRight(1); }

void readOnly(ReportSession& s) {
    s.setFieldsEnabled(false);
    s.setEnabled(Button::Addpic, false);
    s.setEditingButtons(false);
}

void editing(ReportSession& s) { s.enterEditing(); }
}  // namespace

bool LoadReportIntoEditor(const QString& ctid, OpenProfile profile, ReportSession& s) {
    const auto q = foundation::QueryRecords(QStringLiteral("select * from reports where ctid=?"), {reportKey(ctid)});
    if (!q.ok()) {
        dialogs::messageBox(q.errorText(), Icon::Critical, Buttons::Ok, kSystemErrorTitle);
        return false;
    }
    const foundation::RecordSet& row = *q.data();
    const bool copying = profile == OpenProfile::Copy || profile == OpenProfile::RelatedCopy;
    if (profile == OpenProfile::Modify) {
        if (!requireEditRight()) return false;
        if (!UserRights[2] && row.text(0, 12) != CurrentUserName)
            return refuse(QStringLiteral("你没有修改其他人所建报告的权限，操作取消"));
    }
    if (copying && !requireEditRight()) return false;

    for (const FieldInfo& f : fieldInfos()) {
        if (copying && (f.field == Field::Text9 || f.field == Field::Text12)) continue;
        s.record[f.field] = fieldText(f.field, row.value(0, f.ordinal));
    }
    if (copying) {
        s.record[Field::Text9] = todayText();
        s.record[Field::Text12] = CurrentUserName;
    }

    // A copy taken over into the open editor stays linked to the editor's study.
    if (profile != OpenProfile::RelatedCopy) {
        const qint64 study = row.value(0, 33).isNull() ? 0 : static_cast<qint64>(row.value(0, 33).toDouble());
        s.studyRootKey = study > 0 ? QStringLiteral("top") + QString::number(study) : QString();
    }

    ++s.picturesEmptied;
    for (int i = 0; i < 4; ++i) {
        s.pictureSlots[i] = PictureSlot{};
        const QString source = row.text(0, 25 + i);
        if (source.isEmpty()) continue;
        const QStringList parts = source.split(QLatin1Char('|'));
        if (parts.size() == 2) {
            s.pictureSlots[i].dicomPath = parts[0];
            s.pictureSlots[i].frame = parts[1];
        } else {
            dialogs::messageBox(QStringLiteral("图像数据调入出错，一副图象未能打开"), Icon::Critical, Buttons::Ok,
                                kTipTitle);
        }
    }

    ResetImageFolder();
    clearPictureSlotFlags();
    for (int i = 0; i < 4; ++i) {
        const QByteArray bytes = row.value(0, 29 + i).toByteArray();
        if (bytes.isEmpty() || !writePictureFile(i, bytes)) continue;
        s.pictureSlots[i].tag = pictureFile(i);
        PictureSlotFlags[i] = true;
    }

    const bool right1 = UserRights[1];
    switch (profile) {
    case OpenProfile::View:
    case OpenProfile::QueryView:
        readOnly(s);
        if (!right1)
            for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnDel, Button::ButtnCopy})
                s.setEnabled(b, false);
        s.ViewSytle(QStringLiteral("0"));
        s.UpdateTable(profile == OpenProfile::View);
        s.Savebj(QStringLiteral("update"));
        s.UpdateId(row.text(0, 0));
        break;
    case OpenProfile::StudyReport:
        readOnly(s);
        s.setEnabled(Button::ButtnNew, false);
        s.setEnabled(Button::ButtnCopy, false);
        if (!right1) {
            s.setEnabled(Button::ButtnEnable, false);
            s.setEnabled(Button::ButtnDel, false);
        }
        s.ViewSytle(QStringLiteral("1"));
        s.UpdateTable(true);
        s.Savebj(QStringLiteral("update"));
        s.UpdateId(row.text(0, 0));
        break;
    case OpenProfile::RelatedView:
        readOnly(s);
        for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnDel, Button::ButtnCopy})
            s.setEnabled(b, right1);
        s.setEnabled(Button::ButtnPrint, true);
        s.ViewSytle(QStringLiteral("0"));
        s.UpdateTable(false);
        s.Savebj(QStringLiteral("update"));
        s.UpdateId(row.text(0, 0));
        break;
    case OpenProfile::Modify:
    case OpenProfile::Copy:
    case OpenProfile::RelatedCopy:
        editing(s);
        s.ViewSytle(QStringLiteral("0"));
        s.UpdateTable(true);
        s.Savebj(copying ? QStringLiteral("insert") : QStringLiteral("update"));
        s.UpdateId(copying ? QString() : row.text(0, 0));
        break;
    }
    return true;
}

DicomAge convertDicomAge(const QString& age) {
    DicomAge out;
    const QString t = age.trimmed().toUpper();
    if (t.isEmpty()) return out;
    const QChar last = t.back();
    const bool digit = last.isDigit();
    const auto n = readNumber(digit ? t : t.chopped(1));
    if (!n) return out;
    double value = *n;
    if (!digit) {
        switch (last.unicode()) {
        case 'Y': out.unit = QStringLiteral("岁"); break;
        case 'M': out.unit = QStringLiteral("月"); break;
        case 'D': out.unit = QStringLiteral("天"); break;
        case 'W':
            out.unit = QStringLiteral("天");
            value *= 7;
            break;
        default: break;
        }
    }
    out.value = fieldText(Field::Text4, value);
    return out;
}

QString dicomAgeText(const QString& age) {
    const DicomAge a = convertDicomAge(age);
    return a.value ? *a.value + a.unit.value_or(QString()) : age;
}

bool NewReportFromStudy(qint64 patientUid, ReportSession& s) {
    if (!requireEditRight()) return false;
    const auto q = foundation::QueryRecords(
        QStringLiteral("select * from Patient a,Study b where a.PatientUID=b.PatientUID and a.PatientUID=?"),
        {QVariant::fromValue(patientUid)});
    if (!q.ok()) {
        dialogs::messageBox(q.errorText(), Icon::Critical, Buttons::Ok, kSystemErrorTitle);
        return false;
    }
    // The pictures of whatever was open go only once the study's rows are read: a
    // failed open leaves them as they were.
    ResetImageFolder();
    clearPictureSlotFlags();
    for (PictureSlot& slot : s.pictureSlots) slot = PictureSlot{};
    ++s.picturesEmptied;
    const foundation::RecordSet& row = *q.data();
    s.record[Field::Text1] = row.text(0, 0);
    s.record[Field::Text3] = sexFieldText(row.text(0, 2));
    s.record[Field::Text2] = personName(row.text(0, 9));
    const DicomAge age = convertDicomAge(row.text(0, 21));
    if (age.value) s.record[Field::Text4] = *age.value;
    if (age.unit) s.record[Field::ComboAge] = *age.unit;
    s.record[Field::Text9] = row.text(0, 28);
    s.studyRootKey = QStringLiteral("top") + QString::number(patientUid);
    editing(s);
    s.ViewSytle(QStringLiteral("1"));
    s.UpdateTable(true);
    s.Savebj(QStringLiteral("insert"));
    s.UpdateId(QString());
    return true;
}

bool NewBlankReport(ReportSession& s) {
    if (!requireEditRight()) return false;
    clearPictureSlotFlags();
    editing(s);
    s.ViewSytle(QStringLiteral("0"));
    s.UpdateTable(true);
    s.Savebj(QStringLiteral("insert"));
    s.UpdateId(QString());
    return true;
}

}  // namespace editor
