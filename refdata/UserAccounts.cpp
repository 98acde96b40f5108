#include "UserAccounts.h"

#include "PasswordHash.h"

namespace refdata {

using foundation::QueryRecords;
using foundation::StatusCollection;

namespace {
constexpr int kCentred = Qt::AlignCenter;
const QString kAdmin = QStringLiteral("admin");

class UserMember : public DictionaryMember {
public:
    UserMember() {
        formName = QStringLiteral("FrmJCdoctor");
        caption = QStringLiteral("用户管理");
        table = QStringLiteral("user");
        keyColumn = QStringLiteral("userid");
        columns = {{QStringLiteral("用户代号"), 1200, kCentred}, {QStringLiteral("用户姓名"), 2000, kCentred}};
        fields = {
            {.name = QStringLiteral("Text1"), .labelName = QStringLiteral("Label1"), .label = QStringLiteral("用户代号："),
             .kind = FieldKind::Line, .cell = 0, .labelPlace = {240, 300, 975, 255}, .place = {1200, 240, 2175, 360},
             .emptyText = QStringLiteral("用户代号不能为空,请输入"), .column = QStringLiteral("userid")},
            {.name = QStringLiteral("Text2"), .labelName = QStringLiteral("Label2"), .label = QStringLiteral("用户姓名："),
             .kind = FieldKind::Line, .cell = 1, .labelPlace = {240, 780, 975, 255}, .place = {1200, 720, 2175, 360},
             .emptyText = QStringLiteral("用户名称不能为空,请输入"), .column = QStringLiteral("username")},
        };
        deleteNoneText = QStringLiteral("请先选择你要删除的用户");
        deletePrefix = QStringLiteral("你将删除用户代号为 ");
        deleteSuffix = QStringLiteral(" 的用户,删除后将不能恢复,请确认是否删除?");
        duplicateText = QStringLiteral("用户代号已经存在,请重新输入");
    }

    // The fields show the user as stored, not the grid's copy.
    RowShown showRow(const QStringList& cells, FieldValues& values) const override {
        const StatusCollection s =
            QueryRecords(QStringLiteral("select * from \"user\" where userid=?"), {cells.value(0)});
        if (s.errorNumber() == StatusCollection::kNoRows) return RowShown::Unchanged;
        if (!s.ok()) {
            dialogs::messageBox(s.errorText(), dialogs::Icon::Critical, dialogs::Buttons::Ok, QStringLiteral("错误"));
            return RowShown::Unchanged;
        }
        const auto rs = s.data();
        values.texts[0] = rs->text(0, 0);
        values.texts[1] = rs->text(0, 1);
        for (int k = 0; k < 8; ++k) {
            const QVariant v = rs->value(0, 3 + k);
            values.rights[k] = !v.isNull() && v.toLongLong() != 0;
        }
        return RowShown::Shown;
    }

    void clearForNew(FieldValues& values) const override {
        DictionaryMember::clearForNew(values);
        for (int k = 0; k < 8; ++k) values.rights[k] = userRightSpecs()[k].granted;
    }

    std::optional<Message> refuseModify(const FieldValues& values) const override {
        if (values.texts[0] != kAdmin) return std::nullopt;
        return Message{QStringLiteral("不能修改管理员用户信息"), dialogs::Icon::Information, QStringLiteral("提示")};
    }
    std::optional<Message> refuseDelete(const FieldValues& values) const override {
        if (values.texts[0] != kAdmin) return std::nullopt;
        return Message{QStringLiteral("不能删除管理员用户信息"), dialogs::Icon::Information, QStringLiteral("提示")};
    }

    // No other user becomes "admin" in any spelling of its case.
    std::optional<Refusal> checkRow(const FieldValues& values, const QString& oldKey) const override {
        const QString& id = values.texts[0];
        if (id.compare(kAdmin, Qt::CaseInsensitive) == 0 && (oldKey.isEmpty() || id != oldKey))
            return Refusal{{QStringLiteral("用户代号admin为管理员专用,请重新输入"), dialogs::Icon::Information,
                            QStringLiteral("提示")},
                           0, true};
        return DictionaryMember::checkRow(values, oldKey);
    }

    // The password column is never written here, so a change of id or rights keeps it.
    QVector<std::pair<QString, QVariant>> columnValues(const FieldValues& values) const override {
        QVector<std::pair<QString, QVariant>> out{{QStringLiteral("userid"), values.texts[0]},
                                                  {QStringLiteral("username"), values.texts[1]}};
        for (int k = 0; k < 8; ++k) out.append({QStringLiteral("qx%1").arg(k + 1), values.rights[k] ? 1 : 0});
        return out;
    }
    QVector<std::pair<QString, QVariant>> insertOnlyValues() const override {
        return {{QStringLiteral("userpassword"), QVariant()}};
    }
};
}  // namespace

const std::array<RightSpec, 8>& userRightSpecs() {
    static const std::array<RightSpec, 8> specs{{
        {"浏览报告权限", "可以查看、打印已经有的报告", true},
        {"编辑报告权限", "可以新建、修改、删除自己的报告", true},
        {"编辑删除历史数据", "可以修改、删除他人写的报告", false},
        {"图像接收管理权限", nullptr, true},
        {"基础数据维护", "可以编辑包括用户、科室、医师、部位分类、二级分类等的基本设置", false},
        {"编辑模板词库权限", "可以新建、修改、删除模板和词库", true},
        {"查询统计权限", nullptr, true},
        {"数据备份还原", nullptr, false},
    }};
    return specs;
}

std::unique_ptr<DictionaryMember> userMember() { return std::make_unique<UserMember>(); }

PasswordResult changePassword(const QString& userId, const QString& oldPassword, const QString& newPassword,
                              const QString& confirmation) {
    if (newPassword != confirmation) return {PasswordOutcome::Mismatch, {}};
    QVariant stored;
    if (!newPassword.isEmpty()) {
        const auto hash = foundation::hashPassword(newPassword);
        if (!hash) return {PasswordOutcome::UpdateFailed, QStringLiteral("密码加密失败")};
        stored = *hash;
    }
    const StatusCollection row = QueryRecords(QStringLiteral("select * from \"user\" where userid=?"), {userId});
    if (!row.ok()) return {PasswordOutcome::ReadFailed, row.errorText()};
    if (!foundation::passwordMatches(row.data()->value(0, 2), oldPassword)) return {PasswordOutcome::WrongOld, {}};
    const StatusCollection s =
        foundation::ExecuteSQL(QStringLiteral("update \"user\" set userpassword=? where userid=?"), {stored, userId});
    if (!s.ok()) return {PasswordOutcome::UpdateFailed, s.errorText()};
    return {PasswordOutcome::Changed, {}};
}

}  // namespace refdata
