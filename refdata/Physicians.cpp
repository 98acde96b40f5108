#include "Physicians.h"

namespace refdata {

using foundation::QueryRecords;
using foundation::StatusCollection;

namespace {
constexpr int kCentred = Qt::AlignCenter;

class PhysicianMember : public DictionaryMember {
public:
    PhysicianMember() {
        formName = QStringLiteral("FrmJCbgdc");
        caption = QStringLiteral("申请医师设置");
        table = QStringLiteral("doctor");
        keyColumn = QStringLiteral("dcid");
        columns = {{QStringLiteral("医师代号"), 1000, kCentred},
                   {QStringLiteral("医师姓名"), 1340, kCentred},
                   {QStringLiteral("所属科室"), 1330, kCentred}};
        fields = {
            {.name = QStringLiteral("Text1"), .labelName = QStringLiteral("Label1"), .label = QStringLiteral("医师代号："),
             .kind = FieldKind::Line, .cell = 0, .labelPlace = {240, 300, 1095, 255}, .place = {1200, 240, 1935, 360},
             .emptyText = QStringLiteral("医师代号不能为空,请输入"), .column = QStringLiteral("dcid")},
            {.name = QStringLiteral("Text2"), .labelName = QStringLiteral("Label2"), .label = QStringLiteral("医师姓名："),
             .kind = FieldKind::Line, .cell = 1, .labelPlace = {240, 780, 1095, 255}, .place = {1200, 720, 1935, 360},
             .emptyText = QStringLiteral("医师姓名不能为空,请输入"), .column = QStringLiteral("dcname")},
            {.name = QStringLiteral("Comboks"), .labelName = QStringLiteral("Label3"), .label = QStringLiteral("所属科室："),
             .kind = FieldKind::Combo, .cell = 2, .labelPlace = {240, 1245, 1095, 255},
             .place = {1200, 1200, 1935, 330}, .emptyText = QStringLiteral("所属科室不能为空,请输入"),
             .column = QStringLiteral("ksid")},
        };
        comboField = 2;
        comboRefusedText = QStringLiteral("所属科室输入不正确");
        deleteNoneText = QStringLiteral("请先选择你要删除的申请医师");
        deletePrefix = QStringLiteral("你将删除医师代号为 ");
        deleteSuffix = QStringLiteral(" 的申请医师,删除后将不能恢复,请确认是否删除?");
        duplicateText = QStringLiteral("医师代号已经存在,请重新输入");
    }

    // Every physician once per department of its code, and with an empty department
    // when no department has it.
    StatusCollection list() const override {
        return QueryRecords(QStringLiteral(
            "select a.dcid,a.dcname,b.ksname from doctor a left join section b on a.ksid=b.ksid"));
    }

    // The departments; each keeps its code as a 32-bit number.
    StatusCollection comboList(QVector<ComboEntry>& entries) const override {
        const StatusCollection s = QueryRecords(QStringLiteral("select * from section"));
        if (!s.ok()) return s;
        const auto rs = s.data();
        for (int r = 0; r < rs->RecordCount(); ++r)
            entries.append({rs->text(r, 1), static_cast<qint64>(rs->text(r, 0).trimmed().toInt())});
        return s;
    }

    QVector<std::pair<QString, QVariant>> columnValues(const FieldValues& values) const override {
        return {{QStringLiteral("dcid"), values.texts[0]},
                {QStringLiteral("dcname"), values.texts[1]},
                {QStringLiteral("ksid"), QString::number(values.comboNumber)}};
    }
};
}  // namespace

std::unique_ptr<DictionaryMember> physicianMember() { return std::make_unique<PhysicianMember>(); }

}  // namespace refdata
