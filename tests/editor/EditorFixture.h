// A program folder with the editor's globals set: a logged-in user with every right,
// the report list shown, no picture flags, hooks recording what the editor hands on.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QVector>

#include "EditorHooks.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "PictureSlots.h"
#include "ProgramFixture.h"
#include "ReportSession.h"

namespace editortest {

inline const QString kUser = QStringLiteral("李医生");

class EditorEnv {
public:
    EditorEnv() {
        foundation::CurrentUserName = kUser;
        foundation::UserRights.fill(true);
        foundation::ListMode = 1;
        editor::clearPictureSlotFlags();
        editor::setWorklistRowUpdater([this](const editor::WorklistRowUpdate& u) { rows.append(u); });
        editor::setPrinterCheck(nullptr);
        editor::setPrintPreview(nullptr);
    }
    ~EditorEnv() {
        editor::setWorklistRowUpdater(nullptr);
        editor::setPrinterCheck(nullptr);
        editor::setPrintPreview(nullptr);
        editor::clearPictureSlotFlags();
    }

    testsupport::ProgramFixture fx;
    QVector<editor::WorklistRowUpdate> rows;
};

// A report that passes every check.
inline void fillValid(editor::ReportRecord& r) {
    using editor::Field;
    r[Field::Text1] = QStringLiteral("D1001");
    r[Field::Text2] = QStringLiteral("张三");
    r[Field::Text3] = QStringLiteral("男");
    r[Field::Text4] = QStringLiteral("45");
    r[Field::ComboAge] = QStringLiteral("岁");
    r[Field::Text9] = QStringLiteral("2024-03-15");
    r[Field::Text10] = QStringLiteral("1");
    r[Field::Text12] = kUser;
    r[Field::Combopart] = QStringLiteral("左冠状动脉");
    r[Field::Text14] = QStringLiteral("冠脉造影");
    r[Field::Text15] = QStringLiteral("前降支狭窄");
    r[Field::Text16] = QStringLiteral("支架植入");
}

inline qint64 count(const QString& sql, const QVariantList& params = {}) {
    const auto s = foundation::QueryRecords(sql, params);
    EXPECT_TRUE(s.ok()) << s.errorText().toStdString();
    return s.ok() ? s.data()->value(0, 0).toLongLong() : -1;
}

inline qint64 reportCount() { return count(QStringLiteral("select count(*) from reports")); }

// The whole row of report id.
inline std::shared_ptr<const foundation::RecordSet> reportRow(const QString& id) {
    const auto s = foundation::QueryRecords(QStringLiteral("select * from reports where ctid=?"), {id.toLongLong()});
    EXPECT_TRUE(s.ok()) << s.errorText().toStdString();
    return s.data();
}

// A real JPEG picture in slot i's file; returns its bytes.
inline QByteArray writeJpeg(int slot, Qt::GlobalColor colour) {
    QImage img(24, 16, QImage::Format_RGB32);
    img.fill(colour);
    EXPECT_TRUE(img.save(editor::pictureFile(slot), "JPG"));
    QFile f(editor::pictureFile(slot));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A received study; returns its PatientUID.
inline qint64 addStudy(testsupport::ProgramFixture& fx, const QString& age = QStringLiteral("045Y"),
                       const QString& sex = QStringLiteral("M"), const QString& name = QStringLiteral("王五")) {
    fx.exec(QStringLiteral("insert into Patient (PatientID, PatientsSex, PatientsName) values ('P77', ?, ?)"),
            {sex, name});
    const qint64 uid = foundation::LastInsertId();
    fx.exec(QStringLiteral("insert into Study (PatientID, StudyInstanceUID, PatientsAge, AccessDate, AccessTime, "
                           "PatientUID) values ('P77', ?, ?, '2024-05-06', '10:11:12', ?)"),
            {QStringLiteral("1.2.3.%1").arg(uid), age, uid});
    return uid;
}

inline QVariant studyStatus(qint64 uid) {
    const auto s = foundation::QueryRecords(QStringLiteral("select Status from Study where PatientUID=?"), {uid});
    EXPECT_TRUE(s.ok());
    return s.ok() ? s.data()->value(0, 0) : QVariant();
}

// A loaded session in the editing state of a new report with valid fields.
inline void startNewValid(editor::ReportSession& s) {
    s.load();
    s.newReport();
    fillValid(s.record);
}

}  // namespace editortest
