#include "ImageCommands.h"

#include <filesystem>
#include <set>
#include <vector>

#include "FrmDcmview.h"
#include "ImageViewing.h"
#include "ImageWorklist.h"
#include "Mmain.h"
#include "Modini.h"
#include "ProgramFolder.h"
#include "ReceivePath.h"
#include "ReportCommands.h"
#include "ReportStore.h"
#include "StudyTree.h"
#include "dialogs/MessageBox.h"
#include "grid/FlexGrid.h"

namespace mainwindow {

namespace fs = std::filesystem;
using dialogs::Answer;
using dialogs::Buttons;
using dialogs::Icon;
using foundation::ExecuteSQL;
using foundation::QueryRecords;
using foundation::StatusCollection;

namespace {
const QString kTipTitle = QStringLiteral("提示");
const QString kSystemErrorTitle = QStringLiteral("系统错误");
const QString kEmptyListText = QStringLiteral("当前图像接收列表为空，操作取消");
const QString kNoSelectionText = QStringLiteral("请选择相关图像记录再进行此操作");

void stop(const QString& text, const QString& title) { dialogs::messageBox(text, Icon::Critical, Buttons::Ok, title); }

// The delete question when the study's finished report goes too: it names the report.
QString reportDeletionQuestion(const QString& studyNumber, const QString& dsaNumber, const QString& name) {
    QStringList which;
    if (!dsaNumber.trimmed().isEmpty()) which << QStringLiteral("DSA号 ") + dsaNumber.trimmed();
    if (!name.trimmed().isEmpty()) which << QStringLiteral("病人姓名 ") + name.trimmed();
    const QString report = which.isEmpty() ? QString() : QStringLiteral("（") + which.join(QStringLiteral("，")) +
                                                             QStringLiteral("）");
    return QStringLiteral("你将删除编号为") + studyNumber + QStringLiteral("的DICOM图像及其已完成的报告") + report +
           QStringLiteral(",删除后将不能恢复,请确认是否删除?");
}

// The selected study row, or -1 after showing why there is none.
int selectedStudyRow(const grid::FlexGrid& g, const QString& emptyTitle) {
    if (hasEmptyMark(g)) {
        stop(kEmptyListText, emptyTitle);
        return -1;
    }
    const int row = g.Row();
    if (row < g.FixedRows() || row >= g.Rows()) {
        stop(kNoSelectionText, kTipTitle);
        return -1;
    }
    return row;
}

// The whole-number part of column 0.
qint64 patientUidOf(const QString& cell) {
    bool ok = false;
    const qint64 uid = cell.trimmed().toLongLong(&ok);
    if (ok) return uid;
    return static_cast<qint64>(cell.trimmed().toDouble());
}

fs::path toPath(const QString& s) { return fs::path(s.toStdString()); }
QString fromPath(const fs::path& p) { return QString::fromStdString(p.string()); }

// True when p, with its links resolved, still lies below dir.
bool reallyInside(const fs::path& dir, const fs::path& p) {
    std::error_code ec1, ec2;
    const fs::path d = fs::weakly_canonical(dir, ec1);
    const fs::path f = fs::weakly_canonical(p, ec2);
    return !ec1 && !ec2 && ferrolink::isInsideFolder(d, f);
}

// The files of the study's images, each named from its own recorded values below the receive
// folder it was stored under (receiveDir, the folder set now, for rows that recorded none); an
// image whose file cannot be named below its folder is left out.
StatusCollection imageFiles(const QString& studyUid, const QString& receiveDir, std::vector<ferrolink::ImageFile>& files) {
    const StatusCollection images = QueryRecords(
        QStringLiteral("select Modality,PatientID,SeriesNumber,SOPInstanceUID,ReceiveDir from dcmImage "
                       "where StudyInstanceUID=?"),
        {studyUid});
    if (images.errorNumber() == StatusCollection::kNoRows) return StatusCollection::success();
    if (!images.ok()) return images;
    const fs::path programFolder = toPath(foundation::programFolder());
    const fs::path dir = toPath(receiveDir);
    const foundation::RecordSet& rs = *images.data();
    for (int i = 0; i < rs.RecordCount(); ++i) {
        const auto file = ferrolink::recordedImageFile(programFolder, rs.text(i, 4).toStdString(), dir,
                                                       rs.text(i, 0).toStdString(), rs.text(i, 1).toStdString(),
                                                       rs.text(i, 2).toStdString(), rs.text(i, 3).toStdString());
        if (file) files.push_back(*file);
    }
    return StatusCollection::success();
}

// Removes each file, then every folder up to (not including) its receive folder that became empty.
void removeFiles(const std::vector<ferrolink::ImageFile>& files, StudyDeletion& out) {
    std::set<std::pair<fs::path, fs::path>> folders;  // receive folder, folder of a file
    for (const ferrolink::ImageFile& image : files) {
        const fs::path& f = image.file;
        folders.insert({image.folder, f.parent_path()});
        if (!reallyInside(image.folder, f)) {
            if (fs::exists(f)) out.unremovedFiles << fromPath(f);
            continue;
        }
        std::error_code ec;
        if (fs::remove(f, ec))
            out.removedFiles << fromPath(f);
        else if (ec || fs::exists(f))
            out.unremovedFiles << fromPath(f);
    }
    // Deepest first; a folder that still holds anything (another study's files) stays.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        const fs::path& dir = it->first;
        for (fs::path folder = it->second; ferrolink::isInsideFolder(dir, folder) && reallyInside(dir, folder);
             folder = folder.parent_path()) {
            std::error_code ec;
            if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec) || ec) break;
            if (!fs::remove(folder, ec)) break;
        }
    }
}
}  // namespace

ReportDeleteRight reportDeleteRight(const QString& reporter, const QString& user, const std::array<bool, 8>& rights) {
    if (!rights[1]) return ReportDeleteRight::NoEditRight;
    if (!rights[2] && reporter != user) return ReportDeleteRight::NotOwner;
    return ReportDeleteRight::Allowed;
}

StudyDeletion deleteStudy(qint64 patientUid, const QString& reportId, const QString& receiveDir) {
    StudyDeletion out;
    std::vector<ferrolink::ImageFile> files;
    {
        foundation::Transaction t;
        if (!t.begun()) {
            out.status = t.beginStatus();
            return out;
        }
        const StatusCollection study = QueryRecords(
            QStringLiteral("select StudyInstanceUID from Study where PatientUID=?"), {patientUid});
        if (!study.ok() && study.errorNumber() != StatusCollection::kNoRows) {
            out.status = study;
            return out;
        }
        const QString studyUid = study.ok() ? study.data()->text(0, 0) : QString();
        if (!studyUid.trimmed().isEmpty()) {
            out.status = imageFiles(studyUid, receiveDir, files);
            if (!out.status.ok()) return out;
        }
        struct Statement {
            const char* sql;
            QVariant value;
        };
        std::vector<Statement> statements{
            {"delete from Study where PatientUID=?", patientUid},
            {"delete from Patient where PatientUID=?", patientUid},
        };
        if (!studyUid.trimmed().isEmpty()) {
            // Kept as deleted, so that the receiver's start does not record a copy of one again
            // (a copied receive folder, an interrupted re-send): deleted images stay deleted. The
            // row's revision is kept too: a row made anew goes on from it.
            statements.push_back({"insert or replace into DeletedImage (SOPInstanceUID, Revision) "
                                  "select SOPInstanceUID, Revision from dcmImage where StudyInstanceUID=?",
                                  studyUid});
            statements.push_back({"delete from dcmImage where StudyInstanceUID=?", studyUid});
            statements.push_back({"delete from Series where ReferencedStudyComponent=?", studyUid});
        }
        if (!reportId.trimmed().isEmpty()) {
            statements.push_back({"delete from reports where ctid=?", editor::reportKey(reportId)});
            // Another study still pointing to it falls back to its newest other report.
            statements.push_back({"update Study set Status=(select cast(max(ctid) as text) from reports "
                                  "where obligate6=Study.PatientUID) where Status=?",
                                  reportId.trimmed()});
        }
        for (const Statement& s : statements) {
            out.status = ExecuteSQL(QString::fromLatin1(s.sql), {s.value});
            if (!out.status.ok()) return out;
        }
        out.status = t.commit();
        if (!out.status.ok()) return out;
    }
    removeFiles(files, out);
    return out;
}

void BrowseStudyCommand(const grid::FlexGrid& g) {
    if (foundation::ListMode != 2) return;
    const int row = selectedStudyRow(g, QStringLiteral("错误"));
    if (row < 0) return;
    // A window of its own for each opening, freed with the run's frames when it closes.
    editor::FrmDcmview form;
    BuildViewerStudyTree(form.TreeView1(), patientUidOf(g.TextMatrix(row, ImageColPatientUid)));
    form.showFirstImage();
    dialogs::runModalWindow(&form);
}

void DeleteStudyCommand(grid::FlexGrid& g) {
    if (foundation::ListMode != 2) return;
    const int row = selectedStudyRow(g, kTipTitle);
    if (row < 0) return;
    const QString uidText = g.TextMatrix(row, ImageColPatientUid);
    const QString reportId =
        g.TextMatrix(row, ImageColState) == QStringLiteral("完成") ? g.TextMatrix(row, ImageColReportId) : QString();

    QString question =
        QStringLiteral("你将删除编号为") + uidText + QStringLiteral("的DICOM图像,请确认是否删除?");
    if (!reportId.trimmed().isEmpty()) {
        const StatusCollection r = QueryRecords(QStringLiteral("select rpdr,obligate5,brname from reports where ctid=?"),
                                                {editor::reportKey(reportId)});
        if (!r.ok() && r.errorNumber() != StatusCollection::kNoRows) {
            stop(r.errorText(), kSystemErrorTitle);
            return;
        }
        // A report already gone needs no right.
        if (r.ok()) {
            question = reportDeletionQuestion(uidText, r.data()->text(0, 1), r.data()->text(0, 2));
            switch (reportDeleteRight(r.data()->text(0, 0), foundation::CurrentUserName, foundation::UserRights)) {
            case ReportDeleteRight::Allowed: break;
            case ReportDeleteRight::NoEditRight:
                dialogs::messageBox(foundation::rightRefusalText(1), Icon::Information, Buttons::Ok, kTipTitle);
                return;
            case ReportDeleteRight::NotOwner:
                dialogs::messageBox(QStringLiteral("你没有删除其他人所建报告的权限，操作取消"), Icon::Information,
                                    Buttons::Ok, kTipTitle);
                return;
            }
        }
    }

    if (dialogs::messageBox(question, Icon::Information, Buttons::YesNo, kTipTitle, Answer::No) != Answer::Yes) return;

    const StudyDeletion d = deleteStudy(patientUidOf(uidText), reportId, editor::currentReceiveFolder());
    if (!d.status.ok()) {
        stop(d.status.errorText(), kSystemErrorTitle);
        return;
    }
    // The question ran the event loop: find the row again by its key.
    if (const int now = findStudyRow(g, uidText); now >= 0) removeReportRow(g, now);
    if (!d.unremovedFiles.isEmpty())
        dialogs::messageBox(QStringLiteral("以下图像文件未能删除：\n") + d.unremovedFiles.join(QLatin1Char('\n')),
                            Icon::Warning, Buttons::Ok, kTipTitle);
}

}  // namespace mainwindow
