#include "StudyTree.h"

#include <algorithm>

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>

#include "ModADOconnect.h"
#include "ProgramFolder.h"
#include "dicomviewer/SeriesOrder.h"
#include "ReceivePath.h"
#include "dialogs/MessageBox.h"

namespace mainwindow {

namespace {
QString seriesKey(const QString& seriesInstanceUid) { return QStringLiteral("root") + seriesInstanceUid; }
}  // namespace

QString studyRootKey(qint64 patientUid) { return QStringLiteral("top") + QString::number(patientUid); }

std::optional<qint64> patientUidOfRootKey(const QString& key) {
    if (!key.startsWith(QLatin1String("top"))) return std::nullopt;
    bool ok = false;
    const qint64 id = key.mid(3).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

QString imageNodeKey(const QString& modality, const QString& patientId, const QString& seriesNumber,
                     const QString& sopInstanceUid) {
    return QString::fromStdString(ferrolink::imageKey(modality.toStdString(), patientId.toStdString(),
                                                      seriesNumber.toStdString(), sopInstanceUid.toStdString()));
}

StudyTree buildStudyTree(qint64 patientUid) {
    StudyTree t;
    const QString rootKey = studyRootKey(patientUid);
    t.nodes.append({rootKey, QString(), QStringLiteral("图象信息"), 1, std::nullopt});

    using foundation::QueryRecords;
    using foundation::StatusCollection;
    const StatusCollection study =
        QueryRecords(QStringLiteral("select StudyInstanceUID from Study where PatientUID=?"), {patientUid});
    QString studyUid;
    if (study.errorNumber() == 0) {
        studyUid = study.data()->text(0, 0);
    } else if (study.errorNumber() != StatusCollection::kNoRows) {
        t.error = study.errorText();
        return t;
    }

    QSet<QString> keys{rootKey};
    const StatusCollection series = QueryRecords(
        QStringLiteral("select SeriesInstanceUID,SeriesNumber from Series where ReferencedStudyComponent=? "
                       "order by cast(SeriesNumber as real),SeriesInstanceUID"),
        {studyUid});
    if (series.errorNumber() == 0) {
        const foundation::RecordSet& rs = *series.data();
        for (int i = 0; i < rs.RecordCount(); ++i) {
            const QString key = seriesKey(rs.text(i, 0));
            if (keys.contains(key)) continue;
            keys.insert(key);
            t.nodes.append({key, rootKey, QStringLiteral("序列 ") + rs.text(i, 1), 2, std::nullopt});
        }
    } else if (series.errorNumber() != StatusCollection::kNoRows) {
        t.error = series.errorText();
        return t;
    }

    // Images go under their series (by Series Instance UID) in the order the viewer counts
    // them as frames; a series without a Series row gets a node of its own.
    const StatusCollection images = QueryRecords(
        QStringLiteral("select SeriesInstanceUID,SOPInstanceUID,Modality,rtrim(SeriesNumber),InstanceNumber,Attr28,"
                       "PatientID,ReceiveDir from dcmImage where StudyInstanceUID=? "
                       "order by cast(SeriesNumber as real),SeriesInstanceUID"),
        {studyUid});
    if (images.errorNumber() == 0) {
        const foundation::RecordSet& rs = *images.data();
        struct Image {
            QString key;
            dicomviewer::SeriesPlace place;
            int frames = 1;
            QString file;
        };
        const std::string programFolder = foundation::programFolder().toStdString();
        QVector<QString> order;  // series keys, the Series rows' first
        for (const StudyTreeNode& n : t.nodes)
            if (n.icon == 2) order.append(n.key);
        QHash<QString, QVector<Image>> bySeries;
        for (int i = 0; i < rs.RecordCount(); ++i) {
            const QString parent = seriesKey(rs.text(i, 0));
            if (!keys.contains(parent)) {
                keys.insert(parent);
                order.append(parent);
                t.nodes.append({parent, rootKey, QStringLiteral("序列 ") + rs.text(i, 3), 2, std::nullopt});
            }
            // Each image's own recorded values name its file, whatever the study's Patient ID holds.
            const QString key = imageNodeKey(rs.text(i, 2), rs.text(i, 6), rs.text(i, 3), rs.text(i, 1));
            if (keys.contains(key)) continue;
            keys.insert(key);
            Image image{key,
                        {dicomviewer::parseWholeNumber(rs.text(i, 4).toStdString()), rs.text(i, 1).toStdString()},
                        dicomviewer::frameCountOf(rs.text(i, 5).toStdString()),
                        {}};
            if (const QString folder = rs.text(i, 7); !folder.isEmpty()) {
                const auto file = ferrolink::recordedImageFile(
                    programFolder, folder.toStdString(), {}, rs.text(i, 2).toStdString(), rs.text(i, 6).toStdString(),
                    rs.text(i, 3).toStdString(), rs.text(i, 1).toStdString());
                if (file) image.file = QString::fromStdString(file->file.string());
            }
            bySeries[parent].append(image);
        }
        int number = 0;
        for (const QString& parent : order) {
            QVector<Image>& list = bySeries[parent];
            std::stable_sort(list.begin(), list.end(),
                             [](const Image& a, const Image& b) { return dicomviewer::comesBefore(a.place, b.place); });
            // The tag is the frame at which the viewer shows the image: a multi-frame image
            // takes as many frames as it holds.
            int frame = 1;
            for (const Image& image : list) {
                t.nodes.append({image.key, parent, QStringLiteral("Image") + QString::number(++number), 3, frame});
                if (!image.file.isEmpty()) t.files.insert(image.key, image.file);
                frame += image.frames;
            }
        }
    } else if (images.errorNumber() != StatusCollection::kNoRows) {
        t.error = images.errorText();
    }
    return t;
}

void fillStudyTree(QTreeWidget* tree, const StudyTree& studyTree, const QList<QIcon>& icons) {
    tree->clear();
    const QStyle* style = QApplication::style();
    const QIcon standard[] = {style->standardIcon(QStyle::SP_DriveHDIcon), style->standardIcon(QStyle::SP_DirIcon),
                              style->standardIcon(QStyle::SP_FileIcon)};
    QHash<QString, QTreeWidgetItem*> items;
    QTreeWidgetItem* root = nullptr;
    for (const StudyTreeNode& n : studyTree.nodes) {
        // A key seen before is left out; a node whose parent is missing goes under the root.
        if (items.contains(n.key)) continue;
        QTreeWidgetItem* parent = n.parentKey.isEmpty() ? nullptr : items.value(n.parentKey, root);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        if (!parent && !root) root = item;
        item->setText(0, n.text);
        item->setData(0, kNodeKeyRole, n.key);
        if (n.tag) item->setData(0, kNodeTagRole, *n.tag);
        if (const auto file = studyTree.files.constFind(n.key); file != studyTree.files.cend())
            item->setData(0, kNodeFileRole, *file);
        if (n.icon >= 1 && n.icon <= icons.size())
            item->setIcon(0, icons[n.icon - 1]);
        else if (n.icon >= 1 && n.icon <= 3)
            item->setIcon(0, standard[n.icon - 1]);
        items.insert(n.key, item);
        if (!parent) item->setExpanded(true);
    }
}

void BuildStudyTree(QTreeWidget* tree, qint64 patientUid) {
    const StudyTree t = buildStudyTree(patientUid);
    fillStudyTree(tree, t);
    if (!t.error.isEmpty())
        dialogs::messageBox(t.error, dialogs::Icon::Critical, dialogs::Buttons::Ok, QStringLiteral("错误"));
}

void BuildViewerStudyTree(QTreeWidget* tree, qint64 patientUid) { BuildStudyTree(tree, patientUid); }

}  // namespace mainwindow
