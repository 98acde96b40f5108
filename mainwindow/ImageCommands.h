// The image commands of the received-study list: browse a study's images and delete
// a study with its rows, its report and its own received files.
#pragma once

#include <array>
#include <QString>
#include <QStringList>

#include "ModADOconnect.h"

namespace grid {
class FlexGrid;
}

namespace mainwindow {

// "浏览图像": opens FrmDcmview modally on the selected study's tree.
void BrowseStudyCommand(const grid::FlexGrid& g);
// "删除图像": checks the report's rights, asks, deletes the selected study and removes its row.
void DeleteStudyCommand(grid::FlexGrid& g);

// Whether a user may delete a report written by reporter: right 1, and the owner or right 2.
enum class ReportDeleteRight { Allowed, NoEditRight, NotOwner };
ReportDeleteRight reportDeleteRight(const QString& reporter, const QString& user, const std::array<bool, 8>& rights);

struct StudyDeletion {
    foundation::StatusCollection status;
    QStringList removedFiles;    // absolute paths
    QStringList unremovedFiles;  // files that stayed on disk after the rows were deleted
};

// Deletes study patientUid: its Study and Patient rows, its Series and dcmImage rows,
// and report reportId when it is not empty (studies pointing to it are released), in one
// transaction. After the commit, removes the study's own files, each below the receive folder
// its row recorded (below receiveDir, the folder set now, when it recorded none; named by the
// stored values through the receive-folder layout) and then the folders left empty, never a
// receive folder itself. A failure before the commit removes nothing.
StudyDeletion deleteStudy(qint64 patientUid, const QString& reportId, const QString& receiveDir);

}  // namespace mainwindow
