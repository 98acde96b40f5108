// The study tree of a received study (root, series, images), as the editor and the
// image browser show it. Image keys are the file's place under the receive folder.
#pragma once

#include <optional>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVector>

class QTreeWidget;

namespace mainwindow {

struct StudyTreeNode {
    QString key;
    QString parentKey;  // empty for the root
    QString text;
    int icon = 0;       // 1 study, 2 series, 3 image
    std::optional<int> tag;  // the viewer's frame (from 1) showing an image: its position in its
                             // series, counting every frame of the multi-frame images before it
};

struct StudyTree {
    QVector<StudyTreeNode> nodes;  // in the order they are added
    QString error;                 // the failing query's text; empty when every query ran
    // Image key to file, for the images whose rows record the receive folder they were stored
    // under; any other image's file is its key's place below the folder set now.
    QHash<QString, QString> files;
};

// Item data roles of a filled QTreeWidget.
inline constexpr int kNodeKeyRole = Qt::UserRole;
inline constexpr int kNodeTagRole = Qt::UserRole + 1;
inline constexpr int kNodeFileRole = Qt::UserRole + 2;

// The root's key for a study ("top" and the id) and the id back from it (nullopt when not a root key).
QString studyRootKey(qint64 patientUid);
std::optional<qint64> patientUidOfRootKey(const QString& key);

// The key of an image from its own recorded Modality, PatientID, SeriesNumber and SOPInstanceUID:
// its file's place below the receive folder (ferrolink::imageKey), parts joined with '\'.
QString imageNodeKey(const QString& modality, const QString& patientId, const QString& seriesNumber,
                     const QString& sopInstanceUid);

// Reads the study's rows and lays out its nodes. Stops at the first failing query,
// keeping the nodes so far. Series are told apart by their Series Instance UID; an image
// whose series has no Series row gets a series node of its own; an image key seen before
// is left out. A series' images follow the viewer's order (dicomviewer/SeriesOrder.h). An image
// whose row records the receive folder it was stored under carries its file in that folder.
StudyTree buildStudyTree(qint64 patientUid);

// Replaces the tree's items by the nodes; only the root is expanded. A node whose key
// came before is left out, one whose parent is missing goes under the first root. icons holds the
// image list (index 1 first); without it the style's standard icons are used.
void fillStudyTree(QTreeWidget* tree, const StudyTree& studyTree, const QList<QIcon>& icons = {});

// Builds and fills; a failing query shows its text (title "错误") after the tree is filled.
void BuildStudyTree(QTreeWidget* tree, qint64 patientUid);
// The image browser's tree: the same routine.
void BuildViewerStudyTree(QTreeWidget* tree, qint64 patientUid);

}  // namespace mainwindow
