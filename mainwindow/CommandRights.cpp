/*
 * Decides which user rights a menu or button command needs and which list it belongs to. A fixed
 * table is turned into a hash on first use, and every lookup goes through gateOfCommand.
 * commandRightsHeld answers quietly from the rights it is given, while checkCommandRight tests the
 * logged-in user and shows a refusal. Both look at the rights only; the list part of the gate is
 * left to callers of gateOfCommand.
 */
#include "CommandRights.h"

#include <QHash>

#include "Mmain.h"

namespace mainwindow {

namespace {
struct Entry {
    const char* handler;
    const char* argument;  // the form of an "OpenForm", else ""
    CommandGate gate;
};

// Right 0 views and prints reports, 1 edits them, 3 manages received images, 4 the
// reference data, 5 templates and terms, 6 query and statistics, 7 maintenance.
const Entry kTable[] = {
    {"新建报告_Click", "", {{1}, ListGate::Reports}},
    {"修改报告_Click", "", {{1}, ListGate::Reports}},
    {"删除报告_Click", "", {{1}, ListGate::Reports}},
    {"复制报告_Click", "", {{1}, ListGate::Reports}},
    {"查看报告_Click", "", {{0}, ListGate::Reports}},
    {"打印报告_Click", "", {{0}, ListGate::Reports}},
    {"buttnPicview_Click", "", {{3}, ListGate::Received}},
    {"DeleteStudyImages", "", {{3}, ListGate::Received}},
    {"buttnPicreport_Click", "", {{1, 3}, ListGate::Received}},
    {"打印纸张设置_Click", "", {{0}, ListGate::Any}},
    {"查询报告_Click", "", {{6}, ListGate::Any}},
    {"统计报告_Click", "", {{6}, ListGate::Any}},
    {"模板管理_Click", "", {{5}, ListGate::Any}},
    {"BackupDatabase", "", {{7}, ListGate::Any}},
    {"RestoreDatabase", "", {{7}, ListGate::Any}},
    {"ClearAllReports", "", {{7}, ListGate::Any}},
    {"OpenForm", "FrmJCdoctor", {{4}, ListGate::Any}},
    {"OpenForm", "FrmJCsection", {{4}, ListGate::Any}},
    {"OpenForm", "FrmJCbgdc", {{4}, ListGate::Any}},
    {"OpenForm", "FrmJCsmjs", {{4}, ListGate::Any}},
    {"OpenForm", "FrmJCsmxl", {{4}, ListGate::Any}},
    {"OpenForm", "FrmJCzyj", {{4}, ListGate::Any}},
    {"OpenForm", "Frmbgxm", {{4}, ListGate::Any}},
    {"OpenForm", "FrmJCpz", {{4}, ListGate::Any}},
    {"OpenForm", "FrmMBpart", {{4}, ListGate::Any}},
    {"OpenForm", "FrmMBassort", {{4}, ListGate::Any}},
    {"OpenForm", "Frmck", {{5}, ListGate::Any}},
};

// Only OpenForm is told apart by its argument, as in "OpenForm/Frmck"; for other handlers the
// argument is ignored. A new row for another handler must therefore not rely on its argument, as a
// later insert replaces an equal key.
QString keyOf(const QString& handler, const QString& argument) {
    return handler == QLatin1String("OpenForm") ? handler + QLatin1Char('/') + argument : handler;
}

const QHash<QString, CommandGate>& table() {
    static const QHash<QString, CommandGate> t = [] {
        QHash<QString, CommandGate> h;
        for (const Entry& e : kTable)
            h.insert(keyOf(QString::fromUtf8(e.handler), QString::fromUtf8(e.argument)), e.gate);
        return h;
    }();
    return t;
}
}  // namespace

// A command that is not in the table gets a default-constructed CommandGate.
CommandGate gateOfCommand(const QString& handler, const QString& argument) {
    return table().value(keyOf(handler, argument));
}

std::vector<int> rightsOfCommand(const QString& handler, const QString& argument) {
    return gateOfCommand(handler, argument).rights;
}

bool commandRightsHeld(const QString& handler, const QString& argument, const std::array<bool, 8>& rights) {
    // All listed rights are needed, not just one. The index is not checked, so rights in the table
    // must stay within 0 to 7.
    for (int r : rightsOfCommand(handler, argument))
        if (!rights[r]) return false;
    return true;
}

bool checkCommandRight(const QString& handler, const QString& argument) {
    // Stops at the first missing right, so one message appears at most: for buttnPicreport_Click a
    // user with right 1 but not 3 sees only the refusal for 3.
    for (int r : rightsOfCommand(handler, argument))
        if (!foundation::requireRight(r)) return false;
    return true;
}

}  // namespace mainwindow
