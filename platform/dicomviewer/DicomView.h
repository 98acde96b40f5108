// The DICOM viewer widget: shows DICOM files and JPEG/BMP pictures, steps frames,
// applies colour tables, fit and zoom, five mouse tools, tile layouts, and saves the view.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <optional>

#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QStringList>
#include <QWidget>

#include "dicomviewer/FrameCache.h"
#include "dicomviewer/ImagePipeline.h"
#include "dicomviewer/TileLayout.h"

namespace dicomviewer {

class ImageDocument;
struct Frame;

class DicomView : public QWidget {
    Q_OBJECT
public:
    enum Tool { WindowLevel = 1, WindowRegion = 2, Magnifier = 3, Pan = 4, Measure = 5 };

    // How much the view keeps: decoded frames around the current one, the threads that
    // decode them, and the drawn frames (bytes).
    struct Limits {
        FrameCache::Limits decoded;
        qsizetype drawnBytes = qsizetype(96) << 20;
    };

    explicit DicomView(QWidget* parent = nullptr);
    ~DicomView() override;

    // Limits for the files opened from now on.
    void setLimits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }

    // Opens and shows a DICOM file or a JPEG/BMP picture at the frame of that file.
    // False when it cannot be shown: the view then shows why, and file() is empty.
    bool setFile(const QString& path);
    // Opens and shows the DICOM files of a series as listed (see ImageDocument::openSeries) at
    // the first frame of files[opened]; file() is then files[opened]. False as for setFile.
    bool setSeries(const QStringList& files, int opened);
    // The path as given to setFile; empty while nothing is shown.
    QString file() const;
    // The DICOM files whose frames are shown, in their order; empty for a picture or nothing.
    QStringList seriesFiles() const;
    // The file frame k (from 1) comes from; empty when there is none.
    QString frameFile(int k) const;
    // Which frame of frameFile(k) frame k is, from 1: 1 for a file of one image; 0 when there is none.
    int frameInFile(int k) const;
    // The frame (from 1) showing the first frame of seriesFiles()[i]; 0 when there is none.
    int firstFrameOfFile(int i) const;
    // Why the last file could not be shown; empty otherwise.
    QString message() const { return message_; }

    // Current frame from 1 (0 while nothing is shown); setFrame clamps to 1..frameCount().
    // Moving never waits for a decode: until the frame is ready the nearest ready one is
    // shown, and the frame is painted when it arrives.
    int frame() const { return frame_; }
    int frameCount() const;
    void setFrame(int frame);
    // Whether a frame in view is one that could not be decoded (and shows why in its place);
    // known once the frame was decoded or drawn, as by renderView or saveView.
    bool showsFailedFrame() const;
    // Step by one frame, from the last to the first and back; nothing with one frame.
    // The wheel (a notch a frame, down for the next) and the arrow keys over the view step
    // the same way; PageDown/PageUp a page of tiles, Home/End to the first and last frame.
    void nextFrame();
    void previousFrame();

    // Colour table 1 (grey) or 2 (enhanced); -1 and -2 the same inverted.
    void setColourTable(int table);
    int colourTable() const { return table_; }

    void setFit(bool fit);
    bool fit() const { return placement_.fit; }
    // Zoom in percent, used while fit is off.
    void setZoom(int percent);
    int zoom() const { return placement_.zoomPercent; }
    // Screen pixels per image pixel in the first tile.
    double scale() const;

    // Mouse tool, 1 to 5 (see Tool); other values are ignored.
    void setTool(int tool);
    int tool() const { return tool_; }

    // columns-by-rows tiles, showing consecutive frames from the current one.
    void setTiles(int columns, int rows);
    TileLayout tiles() const { return layout_; }

    // Writes the current view: JPEG for ".jpg"/".jpeg", BMP otherwise, with the overlay text
    // as shown or without it. The file is complete when this returns true; false when
    // nothing is shown or it cannot be written.
    bool saveView(const QString& path);
    bool saveView(const QString& path, bool overlayText);
    // Shows nothing afterwards.
    void clear();

    // Patient, study, series, frame, window and zoom text over the image.
    void setOverlayText(bool on);
    bool overlayText() const { return overlay_; }
    // Each frame minus the mask frame(s) the file names (frame 1 when none), with its own window.
    void setMaskSubtraction(bool on);
    bool maskSubtraction() const { return subtraction_; }
    // Further display values a host sets at load; kept, they change nothing shown.
    void setDisplayOption(int id, bool on) { options_[id] = on; }
    bool displayOption(int id) const;
    void setDisplaySetting(int id, int value) { settings_[id] = value; }
    int displaySetting(int id) const;

    // The window in use (the subtraction window while subtraction is on).
    Window window() const { return subtraction_ ? subWindow_ : window_; }
    void setWindow(const Window& window);

    // The last measurement made with the measuring tool.
    std::optional<Measurement> measurement() const { return measurement_; }
    // Frame k as displayed (subtracted while subtraction is on), waiting for its decode;
    // nullptr when unavailable.
    std::shared_ptr<const Frame> displayedFrame(int k) const;
    // Whether frame k is decoded (or drawn) now.
    bool frameReady(int k) const;
    // The frame a paint shows now in the first tile: the current one when it is ready, else
    // the nearest ready one; 0 when none is.
    int shownFrame() const;
    // The whole view drawn at a size (the widget's own when empty), every shown frame
    // waited for.
    QImage renderView(QSize size = QSize()) const;
    QImage renderView(QSize size, bool overlayText) const;
    // The overlay text of tile `tile` as drawn: each line and its rectangle.
    QVector<PlacedLine> overlayLines(int tile) const;
    // The document shown; nullptr while nothing is.
    const ImageDocument* document() const { return doc_.get(); }
    // The drawn frames kept, and their bytes.
    std::vector<int> drawnFrames() const;
    qsizetype drawnBytes() const;

    QSize sizeHint() const override { return {512, 512}; }
    QSize minimumSizeHint() const override { return {64, 64}; }

signals:
    void fileChanged(const QString& path);
    void frameChanged(int frame);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    bool showDocument(std::unique_ptr<ImageDocument> doc, const QString& path, const QString& why);
    struct Drawn {
        QImage image;
        QSize source;  // the frame's size
    };
    void paintView(QPainter& painter, const QSize& size, bool overlay, bool wait, bool magnifier = true) const;
    void paintOverlay(QPainter& painter, const QRect& tile, int k) const;
    // Why frame k cannot be shown, in its tile.
    void paintFailure(QPainter& painter, const QRect& tile, int k) const;
    // The overlay lines of frame k in a tile and the font they are drawn in.
    QVector<PlacedLine> placedOverlay(const QRect& tile, int k, QFont* font) const;
    const QStaticText& staticText(const QString& line, const QFont& font) const;
    // Frame k drawn for a tile: waiting for it, or else the nearest ready frame (its number
    // in shown). A null image when none is ready.
    Drawn drawnFrame(int k, const QRect& tile, bool wait, int* shown) const;
    std::optional<Drawn> renderDrawn(int k, const QRect& tile, bool wait) const;
    void keepDrawn(int k, const Drawn& drawn) const;
    // A decoded frame as displayed: minus the mask while subtraction is on.
    std::shared_ptr<const Frame> asDisplayed(std::shared_ptr<const Frame> f) const;
    // Frame k as displayed if it is ready now.
    std::shared_ptr<const Frame> readyFrame(int k) const;
    void frameArrived(int generation, int k);
    // How frames are drawn now, for the decoding threads to draw a frame as it arrives.
    struct Look {
        Window window;
        int table = 1;
        bool monochrome1 = false;
        bool subtraction = false;
        std::shared_ptr<const Frame> mask;
        QSize kept;         // the size a frame is kept at in the first tile
        int generation = 0;
    };
    void refreshLook();
    static QImage drawWith(const Frame& frame, const Look& look);
    void moveTo(int frame, int direction);
    // A page of tiles on (direction 1) or back (-1), stopping at the ends; from an end
    // to the other one, as a step does.
    void stepPage(int direction);
    void invalidate();
    bool isColour() const;
    // The image point under a screen point in tile `tile`.
    QPointF imagePoint(int tile, QPointF screen) const;
    QSize imageSize() const;

    std::unique_ptr<ImageDocument> doc_;
    QString message_;
    int frame_ = 0;
    int table_ = 1;
    int tool_ = WindowLevel;
    TileLayout layout_;
    Placement placement_;
    Window window_;
    Window subWindow_;
    double range_ = 256;
    bool overlay_ = true;
    bool subtraction_ = false;
    std::map<int, bool> options_;
    std::map<int, int> settings_;
    std::optional<Measurement> measurement_;

    // Mouse state of a drag in progress.
    struct Drag {
        int tile = -1;
        QPoint start;
        QPoint now;
        Window window;
        QPointF pan;
    };
    std::optional<Drag> drag_;
    std::optional<std::pair<QPointF, QPointF>> measureLine_;  // image points
    int measureTile_ = 0;
    int wheelRest_ = 0;  // wheel turned short of a notch

    Limits limits_;
    int generation_ = 0;     // which opened document a decoded frame belongs to
    bool decodingStarted_ = false;
    bool colour_ = false;    // the opened frame is in colour
    QSize frameSize_;        // the opened frame's size
    std::shared_ptr<const Frame> mask_;
    mutable std::map<int, Drawn> drawn_;
    mutable qsizetype drawnBytes_ = 0;
    mutable WordColours wordColours_;
    mutable QHash<QString, QStaticText> overlayTexts_;
    std::mutex lookMutex_;
    std::shared_ptr<const Look> look_;
    int lookGeneration_ = 0;
    std::atomic<int> pendingDrawn_{0};  // drawn by the decoding threads, not yet taken
};

}  // namespace dicomviewer
