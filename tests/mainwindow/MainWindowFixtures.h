// Arranging received studies and reports in the fixture's data.mdb.
#pragma once

#include <array>

#include <QDate>
#include <QString>
#include <QStringList>

#include "ProgramFixture.h"

namespace grid {
class FlexGrid;
}

namespace mwtest {

struct StudyRow {
    qint64 uid;
    QString accessDate = QStringLiteral("2024-03-05");
    QVariant status{};  // Null: no report
    QVariant sex = QStringLiteral("M");
    QString patientId = QStringLiteral("P1");
    QString modality = QStringLiteral("XA");
    QString name{};  // empty: "病人" and the uid
    QString age = QStringLiteral("045Y");
};

// Every right of the eight.
constexpr std::array<bool, 8> kAllRights{true, true, true, true, true, true, true, true};

// A signed-in session for a main window under test: skin 1, the user with every right, the list
// mode, no pending new studies, and a message window title of its own.
void startSession(const QString& user, int listMode);

// One Patient row and its Study row; the StudyInstanceUID is "1.2.<uid>".
void addStudy(testsupport::ProgramFixture& fx, const StudyRow& s);

// Column col of rows 1.. of the grid.
QStringList column(const grid::FlexGrid& g, int col);
// Cells of one row.
QStringList rowTexts(const grid::FlexGrid& g, int row);

}  // namespace mwtest
