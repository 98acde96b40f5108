/*
 * Checks a report's fields one after another and stops at the first that fails, returning the
 * message, the field to focus and how to present it. Emptiness is tested before form, so a blank
 * field and a malformed one get different messages.
 */
#include "ReportValidation.h"

namespace editor {

std::optional<ValidationFailure> CheckReport(const ReportRecord& r) {
    auto fail = [](const char* msg, Field f, bool selectAll = false, bool infoView = false) {
        return std::optional<ValidationFailure>(ValidationFailure{QString::fromUtf8(msg), f, selectAll, infoView});
    };
    // These two are trimmed first, so spaces alone count as empty; the later emptiness checks do
    // not trim.
    if (r[Field::Text1].trimmed().isEmpty()) return fail("DSA号不能为空", Field::Text1);
    if (r[Field::Text2].trimmed().isEmpty()) return fail("病人姓名不能为空", Field::Text2);
    if (r[Field::Text3].isEmpty()) return fail("病人姓别不能为空", Field::Text3);
    if (r[Field::Text4].isEmpty()) return fail("年龄不能为空", Field::Text4);
    if (!readNumber(r[Field::Text4])) return fail("年龄应该为数字", Field::Text4, true);
    const QString& unit = r[Field::ComboAge];
    if (unit.isEmpty()) return fail("年龄单位不能为空", Field::ComboAge);
    if (unit != QStringLiteral("天") && unit != QStringLiteral("月") && unit != QStringLiteral("岁"))
        return fail("年龄单位不正确，请重新填写", Field::ComboAge, true);
    if (r[Field::Text9].isEmpty()) return fail("报告日期不能为空", Field::Text9);
    if (!readDate(r[Field::Text9])) return fail("报告日期格式不正确，请按照“yyyy-mm-dd”填写", Field::Text9, true);
    if (r[Field::Text10].isEmpty()) return fail("诊疗次数不能为空", Field::Text10);
    if (!readNumber(r[Field::Text10])) return fail("诊疗次数应该为数字", Field::Text10, true);
    if (r[Field::Text12].isEmpty()) return fail("报告医师不能为空", Field::Text12);
    // Text13 is optional: empty passes, but anything entered must read as a number.
    if (!r[Field::Text13].isEmpty() && !readNumber(r[Field::Text13]))
        return fail("收费金额应该为数字", Field::Text13, true);
    // From here on the fields lie in the information view, so the failures set infoView.
    if (r[Field::Combopart].isEmpty()) return fail("造影血管不能为空", Field::Combopart, false, true);
    if (r[Field::Text14].isEmpty()) return fail("诊疗名称不能为空", Field::Text14, false, true);
    if (r[Field::Text15].isEmpty()) return fail("DSA征象不能为空", Field::Text15, false, true);
    if (r[Field::Text16].isEmpty()) return fail("诊疗建议不能为空", Field::Text16, false, true);
    return std::nullopt;
}

}  // namespace editor
