/*
 * Builds and runs the SQL that inserts, rewrites and deletes rows of reports, and keeps
 * Study.Status, which holds a report's ctid as text, in step with them. columnNames and
 * columnValues make two parallel lists that insertReport and updateReport turn into placeholders
 * and bound values. Pictures go in a second statement keyed by ctid, so an insert must have its
 * new id before writePictures can run. The writers open a Transaction first and return before the
 * commit when a statement fails.
 */
#include "ReportStore.h"

#include "database/SqliteDb.h"

namespace editor {

using foundation::ExecuteSQL;
using foundation::QueryRecords;
using foundation::StatusCollection;

namespace {

// The columns written, in statement order (rpdate and obligate6 only at insert).
constexpr Field kColumnsBefore[] = {Field::Text2, Field::Text3, Field::Text4, Field::ComboAge, Field::Text5,
                                    Field::Text6, Field::Text7, Field::Text8, Field::Text9};
constexpr Field kColumnsMiddle[] = {Field::Text11, Field::Text12};
constexpr Field kColumnsAfter[] = {Field::Text13, Field::Combopart, Field::Combojs, Field::Text14,
                                   Field::Text15, Field::Text16, Field::Text10, Field::Text17,
                                   Field::Text18, Field::Text19, Field::Text1};

// Must stay in step with columnValues, entry for entry: the names become the statement text and
// the values are bound by position, so a column added to one list alone shifts those after it. An
// insert gives 27 names; an update gives 25, without rpdate and obligate6.
QStringList columnNames(bool insert) {
    QStringList c;
    for (Field f : kColumnsBefore) c << QLatin1String(fieldInfo(f).column);
    if (insert) c << QStringLiteral("rpdate");
    for (Field f : kColumnsMiddle) c << QLatin1String(fieldInfo(f).column);
    c << QStringLiteral("facility");
    for (Field f : kColumnsAfter) c << QLatin1String(fieldInfo(f).column);
    if (insert) c << QStringLiteral("obligate6");
    c << QStringLiteral("obligate7") << QStringLiteral("obligate9");
    return c;
}

QVariantList columnValues(const ReportWrite& w, bool insert) {
    QVariantList v;
    for (Field f : kColumnsBefore) v << columnValue(w.record, f);
    if (insert) v << todayText();
    for (Field f : kColumnsMiddle) v << columnValue(w.record, f);
    v << (w.machine.isNull() ? QStringLiteral("") : w.machine);
    for (Field f : kColumnsAfter) v << columnValue(w.record, f);
    if (insert) v << QVariant::fromValue(w.sourceStudy);
    v << columnValue(w.record, Field::Comboyw) << columnValue(w.record, Field::Combozy);
    return v;
}

// The binding order follows the statement: four sources, then four images, then the key. A report
// with one picture thus binds its source first and its bytes fifth, with nulls in the other
// picture places.
StatusCollection writePictures(const QVariant& key, const ReportWrite& w) {
    QVariantList v;
    for (const auto& p : w.pictures) v << (p ? QVariant(p->source) : QVariant());
    for (const auto& p : w.pictures) v << (p ? QVariant(p->bytes) : QVariant());
    v << key;
    return ExecuteSQL(QStringLiteral("update reports set picsource1=?, picsource2=?, picsource3=?, picsource4=?, "
                                     "picture1=?, picture2=?, picture3=?, picture4=? where ctid=?"),
                      v);
}

// Counts the rows touched by the latest statement on the shared connection, so it has to be read
// before another statement runs.
int changes() {
    db::Connection* c = foundation::SharedConnection();
    return c ? c->changes() : 0;
}

SaveResult failed(const StatusCollection& s) { return SaveResult{s, QString()}; }

}  // namespace

// Binds a decimal id as an integer, ignoring spaces around it (" 12 " gives 12); text that is no
// number is bound unchanged.
QVariant reportKey(const QString& id) {
    bool ok = false;
    const qlonglong n = id.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(id);
}

SaveResult insertReport(const ReportWrite& w) {
    foundation::Transaction t;
    if (!t.begun()) return failed(t.beginStatus());
    const QStringList cols = columnNames(true);
    const QString sql = QStringLiteral("insert into reports (%1) values (%2)")
                            .arg(cols.join(QLatin1Char(',')), QStringList(cols.size(), QStringLiteral("?")).join(','));
    StatusCollection s = ExecuteSQL(sql, columnValues(w, true));
    if (!s.ok()) return failed(s);
    // Taken straight after the insert, because both the pictures and the study link need the new
    // ctid.
    const qint64 id = foundation::LastInsertId();
    if (s = writePictures(id, w); !s.ok()) return failed(s);
    if (w.linkStudy && w.sourceStudy != 0) {
        s = ExecuteSQL(QStringLiteral("update Study set Status=? where PatientUID=?"),
                       {QString::number(id), QVariant::fromValue(w.sourceStudy)});
        if (!s.ok()) return failed(s);
    }
    if (s = t.commit(); !s.ok()) return failed(s);
    return SaveResult{s, QString::number(id)};
}

SaveResult updateReport(const QString& id, const ReportWrite& w) {
    foundation::Transaction t;
    if (!t.begun()) return failed(t.beginStatus());
    const QVariant key = reportKey(id);
    QStringList sets;
    for (const QString& c : columnNames(false)) sets << c + QStringLiteral("=?");
    QVariantList values = columnValues(w, false);
    // The key goes last, to match the placeholder in the where clause behind the set list.
    values << key;
    StatusCollection s =
        ExecuteSQL(QStringLiteral("update reports set %1 where ctid=?").arg(sets.join(QLatin1Char(','))), values);
    if (!s.ok()) return failed(s);
    // An update that matches no row still succeeds as a statement, so the count is what reveals a
    // missing report. writePictures would replace that count, hence the check before it.
    if (changes() == 0) return failed(StatusCollection::failure(StatusCollection::kNoRows, foundation::kNoRowsText));
    if (s = writePictures(key, w); !s.ok()) return failed(s);
    if (s = t.commit(); !s.ok()) return failed(s);
    return SaveResult{s, id};
}

DeleteResult DeleteReportRecord(const QString& id) {
    DeleteResult r;
    foundation::Transaction t;
    if (!t.begun()) {
        r.status = t.beginStatus();
        return r;
    }
    const QString status = id.trimmed();
    // The linked studies are collected first, because the update below overwrites the Status they
    // are found by. Finding none is normal and does not stop the delete.
    StatusCollection linked = QueryRecords(QStringLiteral("select PatientUID from Study where Status=?"), {status});
    if (!linked.ok() && linked.errorNumber() != StatusCollection::kNoRows) {
        r.status = linked;
        return r;
    }
    r.status = ExecuteSQL(QStringLiteral("delete from reports where ctid=?"), {reportKey(id)});
    if (!r.status.ok()) return r;
    // Runs after the delete, so max(ctid) cannot pick the report just removed. If a study had
    // reports 9 and 12 and 12 is deleted, its Status becomes "9".
    r.status = ExecuteSQL(QStringLiteral("update Study set Status=(select cast(max(ctid) as text) from reports "
                                         "where obligate6=Study.PatientUID) where Status=?"),
                          {status});
    if (!r.status.ok()) return r;
    if (linked.ok()) {
        const auto rows = linked.data();
        for (int i = 0; i < rows->RecordCount(); ++i) {
            const qint64 uid = rows->value(i, 0).toLongLong();
            // Reads the new link back inside the transaction, so the caller learns the value the
            // update produced.
            StatusCollection now = QueryRecords(QStringLiteral("select Status from Study where PatientUID=?"),
                                                {QVariant::fromValue(uid)});
            if (!now.ok()) {
                r.status = now;
                return r;
            }
            r.studies.append(StudyStatus{uid, now.data()->text(0, 0)});
        }
    }
    r.status = t.commit();
    // A failed commit means the links did not change, so no study may be reported as changed.
    if (!r.status.ok()) r.studies.clear();
    return r;
}

std::optional<QString> storedReporter(const QString& id) {
    const StatusCollection s = QueryRecords(QStringLiteral("select rpdr from reports where ctid=?"), {reportKey(id)});
    if (!s.ok()) return std::nullopt;
    return s.data()->text(0, 0);
}

}  // namespace editor
