#include "TemplateTables.h"

namespace refdata {

using foundation::QueryRecords;
using foundation::RecordSet;
using foundation::StatusCollection;

namespace {
constexpr int kCentred = Qt::AlignCenter;
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
const QString kChooseVessel = QStringLiteral("请在部位列表中选择所属造影血管");

class ClassificationMember : public DictionaryMember {
public:
    ClassificationMember() {
        formName = QStringLiteral("FrmMBassort");
        caption = QStringLiteral("检查部位分类设置");
        table = QStringLiteral("assortpart");
        keyColumn = QStringLiteral("assortid");
        autoKey = true;
        columns = {{QStringLiteral("自编号"), 650, kCentred},
                   {QStringLiteral("分类名称"), 1820, kLeft},
                   {QStringLiteral("所属部位"), 1200, kLeft}};
        fields = {
            {.name = QStringLiteral("Text1"), .labelName = QStringLiteral("Label2"), .label = QStringLiteral("分类名称:"),
             .kind = FieldKind::Line, .cell = 1, .labelPlace = {240, 300, 975, 255}, .place = {1200, 240, 2295, 360},
             .emptyText = QStringLiteral("分类名称不能为空,请输入"), .column = QStringLiteral("assortname")},
            {.name = QStringLiteral("Text2"), .labelName = QStringLiteral("Label1"), .label = QStringLiteral("所属部位："),
             .kind = FieldKind::Combo, .cell = 2, .labelPlace = {240, 780, 975, 255}, .place = {1200, 720, 2295, 330},
             .emptyText = kChooseVessel, .column = QStringLiteral("partid")},
        };
        comboField = 1;
        comboMatchesLast = false;
        comboKeyCell = 3;
        comboRefusedText = kChooseVessel;
        comboRefusalClears = true;
        deleteNoneText = QStringLiteral("请选择你要删除的分类名称");
        deletePrefix = QStringLiteral("你将删除自动编号为 ");
        deleteSuffix =
            QStringLiteral(" 的分类名称,删除后将不能恢复.\r\n并且这个部位分类所对应的模板将成为不可使用的模板,请确认是否删除?");
    }

    // Only classifications whose vessel exists, each with its vessel's name and key.
    StatusCollection list() const override {
        return QueryRecords(QStringLiteral("select a.assortid,a.assortname,b.partname,b.partid "
                                           "from assortpart a, bodypart b where a.partid=b.partid"));
    }
    QStringList cells(const RecordSet& rows, int r) const override {
        return {rows.text(r, 0), rows.text(r, 1), rows.text(r, 2), rows.text(r, 3)};
    }
    StatusCollection comboList(QVector<ComboEntry>& entries) const override {
        const StatusCollection s = QueryRecords(QStringLiteral("select * from bodypart"));
        if (!s.ok()) return s;
        const auto rs = s.data();
        for (int r = 0; r < rs->RecordCount(); ++r) entries.append({rs->text(r, 1), rs->value(r, 0).toLongLong()});
        return s;
    }
    QVector<std::pair<QString, QVariant>> columnValues(const FieldValues& values) const override {
        return {{QStringLiteral("assortname"), values.texts[0]}, {QStringLiteral("partid"), values.comboNumber}};
    }
};
}  // namespace

std::unique_ptr<DictionaryMember> vesselMember() {
    auto m = std::make_unique<DictionaryMember>();
    m->formName = QStringLiteral("FrmMBpart");
    m->caption = QStringLiteral("造影血管设置");
    m->table = QStringLiteral("bodypart");
    m->keyColumn = QStringLiteral("partid");
    m->autoKey = true;
    m->columns = {{QStringLiteral("自动编号"), 1000, kCentred}, {QStringLiteral("造影血管"), 2000, kCentred}};
    m->fields = {
        {.name = QStringLiteral("Text1"), .labelName = QStringLiteral("Label1"), .label = QStringLiteral("造影血管："),
         .kind = FieldKind::Line, .cell = 1, .labelPlace = {240, 300, 975, 255}, .place = {1200, 240, 2295, 360},
         .emptyText = QStringLiteral("造影血管名称不能为空,请输入"), .column = QStringLiteral("partname")},
    };
    m->deleteNoneText = QStringLiteral("请选择你要删除的造影血管");
    m->deletePrefix = QStringLiteral("你将删除自动编号为 ");
    m->deleteSuffix =
        QStringLiteral(" 的造影血管,删除后将不能恢复.\r\n并且这个造影血管所对应的模板将成为不可使用的模板,请确认是否删除?");
    return m;
}

std::unique_ptr<DictionaryMember> classificationMember() { return std::make_unique<ClassificationMember>(); }

}  // namespace refdata
