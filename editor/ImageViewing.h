// The image side shared by the editor's picture view and the image browser: study-tree
// clicks, the four preset lists, the seven tool buttons and the source indicator.
#pragma once

#include <functional>
#include <optional>
#include <QObject>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

namespace dicomviewer {
class DicomView;
}

namespace editor {

class ImageViewing {
public:
    // The study tree's current item follows the image the viewer shows (selectShownImage).
    explicit ImageViewing(dicomviewer::DicomView* viewer);
    ~ImageViewing();
    ImageViewing(const ImageViewing&) = delete;
    ImageViewing& operator=(const ImageViewing&) = delete;

    // What buttnbz shows; colours are 0x00BBGGRR.
    struct Indicator {
        QString caption;
        QString tip;
        quint32 colorFnormal = 0xFFFFFF;
        quint32 colorTnormal = 0xFFFFFF;
        quint32 bordercolor = 0x000000;
        bool operator==(const Indicator&) const = default;
    };

    QString DicomRoot;        // the receive folder set now
    QString LoadedSeriesKey;  // the series whose image a tree click put into the viewer
    QTreeWidget* studyTree = nullptr;  // the study tree beside the viewer, if any
    Indicator indicator;
    // Called after every change of the indicator.
    std::function<void(const Indicator&)> indicatorChanged;
    // Open (save false) or save dialog; nullopt when cancelled or failing.
    using FileChooser = std::function<std::optional<QString>(bool save, const QString& title, const QString& filter)>;
    FileChooser chooseFile;
    // Selects an entry of dcmCombo3 (the measuring button does).
    std::function<void(int entry)> selectToolEntry;

    dicomviewer::DicomView* viewer() const { return viewer_; }

    // The viewer values set when a form loads.
    void applyLoadSettings();
    // The entries of dcmCombo1 .. dcmCombo4 (list 1 to 4) and the text each box starts with.
    static QStringList presetEntries(int list);

    // The file of a tree key: receive folder, "\", key, ".dcm", with "/" for file access.
    QString keyPath(const QString& key) const;
    // The file of an image node: the file it carries (Qt::UserRole + 2; an image stored under
    // another receive folder than the one set now), else keyPath of its key.
    QString nodeFile(const QTreeWidgetItem* node) const;
    // A click on a node of TreeView1 (key in Qt::UserRole): the viewer holds the files of the
    // node's series as the tree lists them (nodeFile of each image node) and shows the clicked
    // image's first frame; a series node shows its first image unless the series is shown.
    void nodeClicked(const QTreeWidgetItem* node);
    // Shows frame `frame` of a DICOM file (a picture's source): through its series in studyTree when
    // an image node there names it, else the file with the images beside it. A frame beyond the
    // file's own counts through the series, as pictures stored by earlier versions counted it.
    void showImageFile(const QString& path, int frame);
    // Makes the image node of the file the viewer shows now studyTree's current item, in view;
    // nothing when no image node names that file.
    void selectShownImage();
    // A click on entry `entry` (from 0; -1 when none is selected) of preset list 1 to 4.
    void presetChosen(int list, int entry);

    void dcmbutn1_Click();  // previous frame
    void dcmbutn2_Click();  // next frame
    void dcmbutn3_Click();  // overlay text on/off
    void dcmbutn4_Click();  // mask subtraction on/off
    void dcmbutn5_Click();  // measuring tool
    void dcmbutn6_Click();  // save the view as a file
    void dcmbutn7_Click();  // open a file

    void setIndicatorEmpty();
    void setIndicatorDicom(const QString& path);
    void setIndicatorPicture(const QString& letters, const QString& path);

    // Whether the viewer holds a file whose name ends in "DCM" (any case).
    bool viewerHoldsDicom() const;

private:
    // The files of a series node's images, in the tree's order.
    QStringList seriesFiles(const QTreeWidgetItem* series) const;
    // The first image node of studyTree, those of the series shown first, whose file `same` takes
    // for the wanted one; nullptr when there is none.
    QTreeWidgetItem* findImageNode(const std::function<bool(const QString& nodeFile)>& same) const;
    // Shows files[index] with its series; toImage moves to it when the series is shown already.
    bool showFile(const QStringList& files, int index, const QString& seriesKey, bool toImage);
    void setIndicator(const Indicator& i);

    dicomviewer::DicomView* viewer_;
    QMetaObject::Connection follow_;
};

// Native file path of a path text that may use "\" as separator.
QString nativePath(const QString& text);

// The receive folder set now: section "input", key "dir" of options.ini, read as long as the
// receiver reads it, a relative setting taken in the program folder. Empty when none is set.
QString currentReceiveFolder();

}  // namespace editor
