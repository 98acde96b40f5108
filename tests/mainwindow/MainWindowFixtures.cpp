#include "MainWindowFixtures.h"

#include <QUuid>

#include "Mmain.h"
#include "ImageWorklist.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"

namespace mwtest {

void startSession(const QString& user, int listMode) {
    foundation::SkinId = 1;
    foundation::SetSkinColors(1);
    foundation::CurrentUserName = user;
    foundation::UserRights = kAllRights;
    foundation::ListMode = listMode;
    mainwindow::PendingStudyIds().clear();
    mainwindow::frmMain::setMessageWindowTitle("T" + QUuid::createUuid().toString(QUuid::Id128));
}

void addStudy(testsupport::ProgramFixture& fx, const StudyRow& s) {
    fx.exec("insert into Patient(PatientUID,PatientID,PatientsName,PatientsSex) values(?,?,?,?)",
            {s.uid, s.patientId, s.name.isEmpty() ? QStringLiteral("病人%1").arg(s.uid) : s.name, s.sex});
    fx.exec("insert into Study(PatientID,StudyInstanceUID,PatientsAge,Modality,AccessDate,AccessTime,Status,PatientUID)"
            " values(?,?,?,?,?,?,?,?)",
            {s.patientId, QStringLiteral("1.2.%1").arg(s.uid), s.age, s.modality, s.accessDate,
             QStringLiteral("10:11:12"), s.status, s.uid});
}

QStringList column(const grid::FlexGrid& g, int col) {
    QStringList out;
    for (int r = 1; r < g.Rows(); ++r) out << g.TextMatrix(r, col);
    return out;
}

QStringList rowTexts(const grid::FlexGrid& g, int row) {
    QStringList out;
    for (int c = 0; c < g.Cols(); ++c) out << g.TextMatrix(row, c);
    return out;
}

}  // namespace mwtest
