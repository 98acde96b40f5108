// The received-study list on the main window's grid, and the queue that takes
// announced studies into it.
#pragma once

#include <QDate>
#include <QVector>

#include "WorklistGrid.h"

namespace foundation {
class RecordSet;
}

namespace mainwindow {

// Columns of the received-study list that other forms rely on.
enum ImageListColumn {
    ImageColPatientUid = 0,
    ImageColPatientId = 1,
    ImageColState = 8,
    ImageColReportId = 9,
    ImageListColumns = 10
};

// Every study without report, and every study received on day.
ListStatement studiesOfDay(const QDate& day);
// The one study with this PatientUID.
ListStatement studyOfPatientUid(qint64 patientUid);


// Rebuilds the grid from statement (the nine columns of studiesOfDay); leaves the
// header row current. A failing query shows its text (title "系统错误").
void ShowImageList(grid::FlexGrid& g, const ListStatement& statement, int screenPixels = screenWidthPixels());
// Widens the number, patient id, date and time columns to the texts of rows firstRow and
// below (the header included by default), taking the space from 状态.
void fitImageColumns(grid::FlexGrid& g, int firstRow = 0);

// Ids of announced studies waiting to be listed, and the tick that lists them.
class PendingStudies {
public:
    // Ticks an id may stay unreadable before it is given up.
    static constexpr int kMaxTicks = 40;

    // Queues the id of a WM_NEW_STUDY when the received-study list is shown.
    // Returns true when the poll timer is to be (re)started.
    bool onNewStudy(qint64 patientUid, int listMode);

    // One poll tick: lists every readable queued study as "新" (unless the list
    // already shows it), keeps unreadable ones for a later tick, drops everything
    // when the list shown is not the received-study list. Leaves the header row
    // current. Returns true while ids are waiting (the timer keeps running).
    bool tick(grid::FlexGrid& g, int listMode);

    bool isEmpty() const { return pending_.isEmpty(); }
    QVector<qint64> ids() const;
    void clear() { pending_.clear(); }

private:
    struct Entry {
        qint64 id;
        int ticks;
    };
    QVector<Entry> pending_;
};

// The process-wide queue of the main window (survives a new login).
PendingStudies& PendingStudyIds();

}  // namespace mainwindow
