/*
 * Shows an opened document as tiles of consecutive frames and turns wheel, key and mouse input
 * into frame steps, window changes, panning and measuring. Opening replaces the document, picks a
 * window from the first frame and registers a callback through which decoding threads hand over
 * frames they have already drawn. Painting takes a frame from the store of drawn images, renders
 * it, or lets a nearby ready frame stand in; saving uses the same path but waits for each frame. A
 * change to what drawn pixels depend on must go through invalidate(), which empties that store and
 * publishes a new Look for the decoding threads.
 */
#include "dicomviewer/DicomView.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QStaticText>
#include <QWheelEvent>

#include "dicomviewer/ImageDocument.h"

namespace dicomviewer {

namespace {
const QColor kBackground(0, 0, 0);
const QColor kText(255, 255, 160);
const QColor kMessage(255, 200, 80);
const QColor kTileBorder(80, 80, 80);
const QColor kTool(0, 255, 0);
constexpr int kMagnifierSize = 160;
constexpr int kMagnifierFactor = 2;
// With this many drawn images waiting in the event queue, further frames are still announced but
// not drawn in advance; painting then draws them, so a fast decoder cannot pile up images in
// memory.
constexpr int kPendingDrawn = 6;
}  // namespace

namespace {
// The size a frame is kept at for a tile: shrunk to the tile once, or its own size when it
// is shown enlarged (the painter enlarges it with sharp pixels).
QSize keptSize(const Placement& placement, const QRect& tile, QSize source) {
    // At a scale of 1 or more the source size comes back, and paintView reads an image of source
    // size as "not shrunk yet". Below 1, each side is rounded but kept at 1 or more: a strip one
    // pixel high at scale 0.25 would round to 0 and give an empty image.
    if (placement.scale(tile, source) >= 1.0) return source;
    const QSizeF s = placement.imageRect(tile, source).size();
    return QSize(std::max(1, int(std::lround(s.width()))), std::max(1, int(std::lround(s.height()))));
}
}  // namespace

DicomView::DicomView(QWidget* parent) : QWidget(parent) {
    // paintView fills the whole area before drawing, so Qt need not erase the background first; a
    // paint path that leaves pixels untouched would show leftovers.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click gives it the keys; tabbing passes it by.
    setFocusPolicy(Qt::ClickFocus);
    // Move events then come only while a button is held, which is all the drag tools need.
    setMouseTracking(false);
}

// The document goes first: its decoding threads end before anything else does.
DicomView::~DicomView() { doc_.reset(); }

// The old document is dropped before the new one is opened, so the two never hold decoded frames
// at the same time. frame_ and the drawn images still describe the old one until showDocument
// resets them, so that call must follow on success and failure alike.
bool DicomView::setFile(const QString& path) {
    QString why;
    doc_.reset();
    auto doc = ImageDocument::open(path, &why, limits_.decoded);
    return showDocument(std::move(doc), path, why);
}

// Works as setFile does; value() yields an empty path when `opened` is outside the list, so the
// message and signal still have something to use.
bool DicomView::setSeries(const QStringList& files, int opened) {
    QString why;
    doc_.reset();
    auto doc = ImageDocument::openSeries(files, opened, &why, limits_.decoded);
    return showDocument(std::move(doc), files.value(opened), why);
}

QStringList DicomView::seriesFiles() const { return doc_ ? doc_->files() : QStringList(); }

QString DicomView::frameFile(int k) const { return doc_ ? doc_->fileOfFrame(k) : QString(); }

// Counts from the first frame of the file that holds frame k: if that file starts at frame 11,
// frame 13 is its 3rd.
int DicomView::frameInFile(int k) const {
    const int file = doc_ ? doc_->fileIndexOfFrame(k) : -1;
    return file < 0 ? 0 : k - doc_->firstFrameOfFile(file) + 1;
}

int DicomView::firstFrameOfFile(int i) const { return doc_ ? doc_->firstFrameOfFile(i) : 0; }

// Takes over a freshly opened document, or shows `why` when doc is null. State of the previous
// document is cleared first in both cases, while zoom, tool, tiles and colour table carry over.
// The signals go out last, so a slot that queries the view sees the finished state.
bool DicomView::showDocument(std::unique_ptr<ImageDocument> doc, const QString& path, const QString& why) {
    // Calls queued for the previous document carry the old number and are dropped by the
    // comparison in the queued call and in frameArrived.
    ++generation_;
    mask_.reset();
    invalidate();
    drag_.reset();
    measureLine_.reset();
    measurement_.reset();
    placement_.pan = QPointF();
    wheelRest_ = 0;
    if (!doc) {
        frame_ = 0;
        message_ = QStringLiteral("无法显示图像文件\n%1\n%2").arg(QFileInfo(path).fileName(), why);
        update();
        emit fileChanged(QString());
        return false;
    }
    doc_ = std::move(doc);
    message_.clear();
    frame_ = doc_->openedFrame();
    // Waits for this one decode, because the frame size, the colour flag and the starting window
    // all come from it.
    const auto first = doc_->waitFrame(frame_);
    // A first frame that could not be decoded counts as colour, which makes setWindow do nothing
    // and leaves the window text out of the overlay.
    colour_ = !first || first->color;
    frameSize_ = first ? QSize(first->width, first->height) : QSize();
    range_ = 256;
    if (first && !first->color) {
        // The number of grey levels between the lowest and highest value, both included: 0 to 4095
        // gives 4096. dragWindow gets it with each mouse move.
        if (auto r = valueRange(*first)) range_ = std::max(1.0, double(r->second) - r->first + 1);
        if (doc_->info().fileWindow) window_ = *doc_->info().fileWindow;
        else if (auto w = windowFromValues(*first)) window_ = *w;
    }
    // Differences from the mask lie around zero, so the subtraction window is centred there and
    // starts with the width of the normal one.
    subWindow_ = Window{0, window_.width};
    // A frame decoded in the background is painted when it arrives.
    const int generation = generation_;
    // It is drawn there too, as things look now, so stepping to it only copies pixels.
    const FrameCache* cache = doc_->cache();
    // Runs on a decoding thread, so it touches view members only through lookMutex_ and the atomic
    // counter; everything else happens in the queued call on the interface thread. `generation`
    // and `cache` are captured by value and so belong to this document even after another one is
    // opened.
    doc_->setReadyCallback([this, generation, cache](int k) {
        std::shared_ptr<const Look> look;
        {
            std::lock_guard lock(lookMutex_);
            look = look_;
        }
        // A few drawn frames at most wait for the interface thread at a time.
        auto drawn = std::make_shared<Drawn>();
        // Frames count from 1 in the view and from 0 in the cache.
        const auto f = cache ? cache->frame(k - 1) : nullptr;
        // The counter is raised last in the condition, so only when there is something to draw. At
        // the limit the raise has still happened, and the branch below takes it back.
        const bool draw = look && f && pendingDrawn_.fetch_add(1) < kPendingDrawn;
        if (draw) {
            drawn->source = QSize(f->width, f->height);
            drawn->image = drawWith(*f, *look);
        } else if (look && f) {
            --pendingDrawn_;
        }
        const int lookGeneration = look ? look->generation : -1;
        // Queued with the view as context, so Qt runs it on the view's thread and discards it if
        // the view is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, generation, k, drawn, lookGeneration, draw] {
                if (draw) --pendingDrawn_;
                // The image is kept only if the document is the same, no setting changed since the
                // Look was taken, no image of this frame is held yet and the frame is still near
                // the current one. Otherwise it is dropped, and frameArrived still repaints so the
                // frame gets drawn from its decoded values.
                if (generation == generation_ && lookGeneration == lookGeneration_ && !drawn->image.isNull() &&
                    !drawn_.count(k) && FrameCache::distance(k, frame_, frameCount()) <= limits_.decoded.frames)
                    keepDrawn(k, *drawn);
                frameArrived(generation, k);
            },
            Qt::QueuedConnection);
    });
    // Decoding ahead starts once the first frame is on screen, or with the first step.
    decodingStarted_ = false;
    if (subtraction_) mask_ = doc_->mask();
    refreshLook();
    update();
    emit fileChanged(path);
    emit frameChanged(frame_);
    return true;
}

QString DicomView::file() const { return doc_ ? doc_->path() : QString(); }

int DicomView::frameCount() const { return doc_ ? doc_->frameCount() : 0; }

// The single place where stepping changes the current frame: it clamps, tells the document what to
// decode around the new position, and then repaints. Moving to the frame already shown does
// nothing and emits nothing.
void DicomView::moveTo(int frame, int direction) {
    if (!doc_) return;
    const int k = std::clamp(frame, 1, frameCount());
    if (k == frame_) return;
    frame_ = k;
    doc_->setCurrent(frame_, direction, layout_.count());
    decodingStarted_ = true;
    update();
    emit frameChanged(frame_);
}

void DicomView::setFrame(int frame) {
    if (doc_) moveTo(frame, frame >= frame_ ? 1 : -1);
}

void DicomView::nextFrame() {
    if (frameCount() > 1) moveTo(frame_ < frameCount() ? frame_ + 1 : 1, 1);
}

void DicomView::previousFrame() {
    if (frameCount() > 1) moveTo(frame_ > 1 ? frame_ - 1 : frameCount(), -1);
}

// With 10 frames and four tiles, paging on from frame 8 stops at 10, and only the next page wraps
// to 1. Back from 3 stops at 1, and the next one goes to 10.
void DicomView::stepPage(int direction) {
    const int last = frameCount();
    if (last <= 1) return;
    const int page = std::max(1, layout_.count());
    if (direction > 0) moveTo(frame_ == last ? 1 : std::min(frame_ + page, last), 1);
    else moveTo(frame_ == 1 ? last : std::max(frame_ - page, 1), -1);
}

void DicomView::wheelEvent(QWheelEvent* event) {
    const int turned = event->angleDelta().y();
    // Left unaccepted so a parent can use the event, for instance to scroll when there is only one
    // frame.
    if (frameCount() <= 1 || turned == 0 || event->modifiers() != Qt::NoModifier) {
        event->ignore();
        return;
    }
    if ((turned > 0) != (wheelRest_ > 0)) wheelRest_ = 0;  // turned back: start afresh
    // Fine-grained wheels and touchpads send parts of a notch, which add up here. With 120 units a
    // notch, three turns of 50 make 150: one step, and 30 stay for the next event.
    wheelRest_ += turned;
    for (; wheelRest_ >= QWheelEvent::DefaultDeltasPerStep; wheelRest_ -= QWheelEvent::DefaultDeltasPerStep)
        previousFrame();
    for (; wheelRest_ <= -QWheelEvent::DefaultDeltasPerStep; wheelRest_ += QWheelEvent::DefaultDeltasPerStep)
        nextFrame();
    event->accept();
}

void DicomView::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out so the arrow and page keys of the number pad work too; with
    // any other modifier the key goes to the base class.
    if (frameCount() <= 1 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down: nextFrame(); break;
    case Qt::Key_Left:
    case Qt::Key_Up: previousFrame(); break;
    case Qt::Key_PageDown: stepPage(1); break;
    case Qt::Key_PageUp: stepPage(-1); break;
    case Qt::Key_Home: setFrame(1); break;
    case Qt::Key_End: setFrame(frameCount()); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

// Arrivals outside the visible tiles need no repaint; their images, if kept, wait for the step
// that shows them.
void DicomView::frameArrived(int generation, int k) {
    if (generation != generation_ || !doc_) return;
    if (k >= frame_ && k < frame_ + layout_.count()) update();
}

void DicomView::setColourTable(int table) {
    if (table != 1 && table != 2 && table != -1 && table != -2) return;
    if (table == table_) return;
    table_ = table;
    invalidate();
    update();
}

void DicomView::setFit(bool fit) {
    placement_.fit = fit;
    placement_.pan = QPointF();
    invalidate();
    update();
}

// The percentage is stored even while fit is on, and takes effect once fit is turned off.
void DicomView::setZoom(int percent) {
    if (percent < 1) return;
    placement_.zoomPercent = percent;
    placement_.pan = QPointF();
    invalidate();
    update();
}

double DicomView::scale() const {
    return placement_.scale(layout_.tileRect(size(), 0), imageSize());
}

void DicomView::setTool(int tool) {
    if (tool < WindowLevel || tool > Measure) return;
    tool_ = tool;
    // A drag belongs to the tool it began with, so changing tools ends it.
    drag_.reset();
    update();
}

void DicomView::setTiles(int columns, int rows) {
    if (columns < 1 || rows < 1) return;
    layout_ = TileLayout{columns, rows};
    measureLine_.reset();
    // Before the first paint nothing is requested here, because paintEvent passes the tile count
    // itself when it starts decoding ahead.
    if (doc_ && decodingStarted_) doc_->setCurrent(frame_, 1, layout_.count());
    invalidate();
    update();
}

bool DicomView::saveView(const QString& path) { return saveView(path, overlay_); }

bool DicomView::saveView(const QString& path, bool overlayText) {
    if (!doc_) return false;
    // An empty size means the widget's own, and rendering waits for each frame in view, so a
    // neighbour never stands in for one in the saved picture.
    const QImage image = renderView(QSize(), overlayText);
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed save leaves
    // a file already at `path` as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (!image.save(&out, jpeg ? "JPG" : "BMP", jpeg ? 95 : -1)) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

void DicomView::clear() {
    doc_.reset();
    // Raised so that frames already queued by the closed document are ignored when they are
    // delivered.
    ++generation_;
    mask_.reset();
    message_.clear();
    frame_ = 0;
    drag_.reset();
    measureLine_.reset();
    measurement_.reset();
    invalidate();
    update();
    emit fileChanged(QString());
}

void DicomView::setOverlayText(bool on) {
    overlay_ = on;
    update();
}

void DicomView::setMaskSubtraction(bool on) {
    if (on == subtraction_) return;
    subtraction_ = on;
    // The mask is decoded once, when subtraction is first asked for.
    if (on && doc_ && !mask_) mask_ = doc_->mask();
    invalidate();
    update();
}

bool DicomView::displayOption(int id) const {
    const auto it = options_.find(id);
    return it != options_.end() && it->second;
}

int DicomView::displaySetting(int id) const {
    const auto it = settings_.find(id);
    return it == settings_.end() ? 0 : it->second;
}

void DicomView::setWindow(const Window& window) {
    if (isColour()) return;
    Window w = window;
    // A width below 1 is raised to 1, so dragging cannot make the window empty or negative.
    w.width = std::max(1.0, w.width);
    (subtraction_ ? subWindow_ : window_) = w;
    invalidate();
    update();
}

bool DicomView::isColour() const { return doc_ && colour_; }

// Colour frames pass through unsubtracted. With subtraction on and no mask, or a mask that cannot
// be subtracted from the frame, a grey frame yields nullptr rather than its plain values.
std::shared_ptr<const Frame> DicomView::asDisplayed(std::shared_ptr<const Frame> f) const {
    if (!subtraction_ || !f || f->color) return f;
    if (!mask_) return nullptr;
    auto diff = subtractFrames(*f, *mask_);
    return diff ? std::make_shared<const Frame>(std::move(*diff)) : nullptr;
}

std::shared_ptr<const Frame> DicomView::displayedFrame(int k) const {
    return doc_ ? asDisplayed(doc_->waitFrame(k)) : nullptr;
}

std::shared_ptr<const Frame> DicomView::readyFrame(int k) const {
    return doc_ ? asDisplayed(doc_->frame(k)) : nullptr;
}

// Does not wait and does not start a decode; a drawn image counts even when its decoded values
// have left the cache.
bool DicomView::frameReady(int k) const { return doc_ && (drawn_.count(k) || doc_->frame(k)); }

// Asks the same lookup a paint uses, so the answer matches the screen. Despite being const it may
// render an image and add it to the kept ones.
int DicomView::shownFrame() const {
    if (!doc_) return 0;
    int shown = 0;
    drawnFrame(frame_, layout_.tileRect(size(), 0), false, &shown);
    return shown;
}

std::vector<int> DicomView::drawnFrames() const {
    std::vector<int> out;
    for (const auto& [k, d] : drawn_) out.push_back(k);
    return out;
}

qsizetype DicomView::drawnBytes() const { return drawnBytes_; }

QSize DicomView::imageSize() const { return doc_ ? frameSize_ : QSize(); }

// Needed after a change of window, colour table, mask, scale or tile size. Panning leaves it out,
// since it only moves where a finished image is placed.
void DicomView::invalidate() {
    drawn_.clear();
    drawnBytes_ = 0;
    refreshLook();
}

// Builds a complete new Look rather than altering the current one: decoding threads may still be
// drawing from the old, which their shared pointer keeps alive and unchanged.
void DicomView::refreshLook() {
    auto look = std::make_shared<Look>();
    look->window = window();
    look->table = table_;
    look->monochrome1 = doc_ && doc_->info().monochrome1;
    look->subtraction = subtraction_;
    look->mask = mask_;
    look->kept = frameSize_.isEmpty() ? QSize() : keptSize(placement_, layout_.tileRect(size(), 0), frameSize_);
    // Images drawn from an earlier Look carry a lower number and are refused on arrival.
    look->generation = ++lookGeneration_;
    // The lock covers only the exchange of the pointer, so decoding threads are hardly held up.
    // Without a document or a known frame size the pointer is null and they draw nothing ahead.
    std::lock_guard lock(lookMutex_);
    look_ = doc_ && !look->kept.isEmpty() ? std::move(look) : nullptr;
}

// Static because it runs on decoding threads: all it needs comes in the Look. It passes nullptr
// where renderDrawn passes wordColours_, since that member has no lock and stays with the
// interface thread.
QImage DicomView::drawWith(const Frame& frame, const Look& look) {
    if (look.subtraction && !frame.color) {
        if (!look.mask) return {};
        const auto diff = subtractFrames(frame, *look.mask);
        return diff ? renderFrame(*diff, look.window, look.table, look.monochrome1, nullptr, look.kept) : QImage();
    }
    return renderFrame(frame, look.window, look.table, look.monochrome1, nullptr, look.kept);
}

// The scale and the kept size follow from the widget's size, so images drawn before no longer fit.
void DicomView::resizeEvent(QResizeEvent*) { invalidate(); }


std::optional<DicomView::Drawn> DicomView::renderDrawn(int k, const QRect& tile, bool wait) const {
    const auto f = wait ? displayedFrame(k) : readyFrame(k);
    if (!f) return std::nullopt;
    Drawn d;
    d.source = QSize(f->width, f->height);
    // Drawn once at the size it is shown when shrunk, so stepping back to it only copies.
    d.image = renderFrame(*f, window(), table_, doc_->info().monochrome1, &wordColours_,
                          keptSize(placement_, tile, d.source));
    return d;
}

// Stores one image per frame number, replacing an earlier one and keeping drawnBytes_ equal to the
// sum of the stored images. Both are changed together here and in invalidate(); a change to one
// alone would upset the limit below.
void DicomView::keepDrawn(int k, const Drawn& drawn) const {
    auto it = drawn_.find(k);
    if (it != drawn_.end()) {
        drawnBytes_ -= it->second.image.sizeInBytes();
        drawn_.erase(it);
    }
    drawn_.emplace(k, drawn);
    drawnBytes_ += drawn.image.sizeInBytes();
    // Over the limit, the frames furthest from the current one go, one at a time.
    const int n = frameCount();
    // The last image stays even if it alone is over the limit, otherwise a very large view would
    // be redrawn at each paint.
    while (drawnBytes_ > limits_.drawnBytes && drawn_.size() > 1) {
        auto furthest = drawn_.begin();
        for (auto i = drawn_.begin(); i != drawn_.end(); ++i) {
            if (FrameCache::distance(i->first, frame_, n) > FrameCache::distance(furthest->first, frame_, n))
                furthest = i;
        }
        drawnBytes_ -= furthest->second.image.sizeInBytes();
        drawn_.erase(furthest);
    }
}

// Looks in order for a kept image of the right size, the frame's decoded values, and, when not
// waiting, the nearest frame that is ready. `shown` receives the number of the frame really
// returned, or 0 with a null image.
DicomView::Drawn DicomView::drawnFrame(int k, const QRect& tile, bool wait, int* shown) const {
    if (shown) *shown = k;
    // Based on the opened frame's size. A frame of another size that gives a different image size
    // is still drawn and returned, but not stored, because the lookups would not accept it.
    const QSize kept = keptSize(placement_, tile, frameSize_);
    if (const auto it = drawn_.find(k); it != drawn_.end() && it->second.image.size() == kept) return it->second;
    if (auto d = renderDrawn(k, tile, wait)) {
        if (d->image.size() == kept) keepDrawn(k, *d);
        return *d;
    }
    if (wait) return {};
    // Not decoded yet: the nearest frame that is ready stands in until it arrives, one
    // already drawn before one that still has to be drawn.
    const int n = frameCount();
    int best = 0;
    auto consider = [&](int j) {
        // Only a strictly smaller distance replaces the choice, so between equally near frames the
        // first one considered wins.
        if (best == 0 || FrameCache::distance(j, k, n) < FrameCache::distance(best, k, n)) best = j;
    };
    for (const auto& [j, d] : drawn_)
        if (d.image.size() == kept) consider(j);
    if (const FrameCache* cache = doc_->cache(); cache && best == 0) {
        for (int index : cache->decoded()) consider(index + 1);
    }
    if (best == 0) {
        if (shown) *shown = 0;
        return {};
    }
    if (shown) *shown = best;
    if (const auto it = drawn_.find(best); it != drawn_.end() && it->second.image.size() == kept) return it->second;
    // May still give nothing, since the frame can leave the cache between the list and this call;
    // the tile then stays black until a frame arrives.
    if (auto d = renderDrawn(best, tile, false)) {
        if (d->image.size() == kept) keepDrawn(best, *d);
        return *d;
    }
    if (shown) *shown = 0;
    return {};
}

bool DicomView::showsFailedFrame() const {
    if (!doc_) return false;
    for (int i = 0; i < layout_.count() && frame_ + i <= frameCount(); ++i)
        if (doc_->frameFailed(frame_ + i)) return true;
    return false;
}

QImage DicomView::renderView(QSize size) const { return renderView(size, overlay_); }

QImage DicomView::renderView(QSize size, bool overlayText) const {
    if (size.isEmpty()) size = this->size();
    // A widget not laid out yet may be only a few pixels in size; the picture is then made at the
    // image's own size, or 512 by 512 without one.
    if (size.width() < 16 || size.height() < 16) size = imageSize().isEmpty() ? QSize(512, 512) : imageSize();
    QImage out(size, QImage::Format_RGB32);
    QPainter painter(&out);
    paintView(painter, size, overlayText, true);
    return out;
}

void DicomView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintView(painter, size(), overlay_, false);
    // Decoding ahead waits for the first paint so that it does not delay the first picture. The
    // flag keeps later paints from requesting it again.
    if (doc_ && !decodingStarted_) {
        decodingStarted_ = true;
        doc_->setCurrent(frame_, 1, layout_.count());
    }
}

// `wait` separates saving, which blocks until each frame is decoded, from painting, which never
// does. `magnifier` is false only in the call this method makes to itself, which ends the
// recursion after one level.
void DicomView::paintView(QPainter& painter, const QSize& size, bool overlay, bool wait, bool magnifier) const {
    painter.fillRect(QRect(QPoint(), size), kBackground);
    if (!doc_) {
        if (!message_.isEmpty()) {
            painter.setPen(kMessage);
            painter.drawText(QRect(QPoint(), size).adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                             message_);
        }
        return;
    }
    for (int i = 0; i < layout_.count(); ++i) {
        const QRect tile = layout_.tileRect(size, i);
        const int k = frame_ + i;
        // Tiles past the last frame stay black; the view does not wrap round to frame 1.
        if (k > frameCount()) break;
        // A frame that cannot be decoded shows why in its place, never a neighbour.
        if (doc_->frameFailed(k)) {
            paintFailure(painter, tile, k);
            if (overlay) paintOverlay(painter, tile, k);
            continue;
        }
        int shown = k;
        const Drawn drawn = drawnFrame(k, tile, wait, &shown);
        if (drawn.image.isNull()) {
            // While waiting, the decode may have failed only during drawnFrame, after the check
            // above, so it is asked again.
            if (wait && doc_->frameFailed(k)) paintFailure(painter, tile, k);
            continue;
        }
        painter.save();
        painter.setClipRect(tile);
        const QRectF target = placement_.imageRect(tile, drawn.source);
        // A differing size means keptSize has already shrunk the image. It is placed on whole
        // pixels and copied one to one, as a fractional position would resample and blur it.
        if (drawn.image.size() != drawn.source) {
            // Already shrunk to the tile.
            painter.drawImage(QPointF(std::round(target.x()), std::round(target.y())), drawn.image);
        } else {
            // Smooth when shrinking; enlarged pixels stay sharp.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, placement_.scale(tile, drawn.source) < 1.0);
            painter.drawImage(target, drawn.image);
        }
        if (overlay) paintOverlay(painter, tile, k);
        if (i == measureTile_ && measureLine_ && measurement_) {
            // The line is stored in image points and converted at each paint, so it stays on the
            // same anatomy through zooming and panning.
            const QPointF a = placement_.toScreen(tile, drawn.source, measureLine_->first);
            const QPointF b = placement_.toScreen(tile, drawn.source, measureLine_->second);
            painter.setPen(QPen(kTool, 1));
            painter.drawLine(a, b);
            painter.drawText(b + QPointF(6, -6), measurement_->text());
        }
        painter.restore();
    }
    if (layout_.count() > 1) {
        painter.setPen(kTileBorder);
        for (int i = 0; i < layout_.count(); ++i) painter.drawRect(layout_.tileRect(size, i));
    }
    if (drag_ && tool_ == WindowRegion) {
        painter.setPen(QPen(kTool, 1, Qt::DashLine));
        painter.drawRect(QRect(drag_->start, drag_->now).normalized());
    }
    if (magnifier && drag_ && tool_ == Magnifier) {
        // Magnify what is drawn around the pointer.
        QImage view(size, QImage::Format_RGB32);
        {
            QPainter inner(&view);
            paintView(inner, size, overlay, wait, false);
        }
        // 160 / (2 * 2) = 40, so the 80 by 80 pixels around the pointer are enlarged to 160 by
        // 160.
        const int half = kMagnifierSize / (2 * kMagnifierFactor);
        const QRect source(drag_->now - QPoint(half, half), QSize(2 * half, 2 * half));
        const QRect target(drag_->now - QPoint(kMagnifierSize / 2, kMagnifierSize / 2),
                           QSize(kMagnifierSize, kMagnifierSize));
        painter.drawImage(target, view, source);
        painter.setPen(kTool);
        painter.drawRect(target);
    }
}

void DicomView::paintFailure(QPainter& painter, const QRect& tile, int k) const {
    painter.save();
    painter.setClipRect(tile);
    painter.setPen(kMessage);
    painter.drawText(tile.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("第 %1 帧无法显示\n%2").arg(k).arg(doc_->frameFailure(k)));
    painter.restore();
}

// The reference points into a hash that a later call may grow or empty, so use it before calling
// again. Past 1024 lines everything is dropped at once, which bounds the texts that stepping
// through frames and windows leaves behind.
const QStaticText& DicomView::staticText(const QString& line, const QFont& font) const {
    // Laid-out lines are kept: text layout costs more than the rest of a stepping paint.
    const QString key = QString::number(font.pointSizeF()) + QChar(0x1f) + line;
    auto it = overlayTexts_.find(key);
    if (it == overlayTexts_.end()) {
        if (overlayTexts_.size() > 1024) overlayTexts_.clear();
        QStaticText text(line);
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), font);
        it = overlayTexts_.insert(key, text);
    }
    return *it;
}

// Gathers the lines for the corners, leaving out empty patient and study fields, and has them
// placed by their measured width. `font` receives the font used for measuring; drawing with
// another would not fit the returned rectangles.
QVector<PlacedLine> DicomView::placedOverlay(const QRect& tile, int k, QFont* font) const {
    const ImageInfo& info = doc_->info();
    OverlayText text;
    if (!info.patientName.isEmpty()) text.topLeft << info.patientName;
    if (!info.patientId.isEmpty()) text.topLeft << info.patientId;
    if (!info.studyDate.isEmpty()) text.topLeft << info.studyDate;
    if (!info.seriesNumber.isEmpty()) text.bottomLeft << QStringLiteral("序列 %1").arg(info.seriesNumber);
    text.bottomLeft << QStringLiteral("帧 %1/%2").arg(k).arg(frameCount());
    if (!isColour()) {
        const Window w = window();
        text.topRight << QStringLiteral("窗位 %1  窗宽 %2").arg(w.centre, 0, 'f', 0).arg(w.width, 0, 'f', 0);
        if (subtraction_) text.topRight << QStringLiteral("减影");
    }
    text.topRight << QStringLiteral("缩放 %1%").arg(std::lround(placement_.scale(tile, imageSize()) * 100));

    // The view's font; in a tile too small for all lines a smaller one, and fewer lines if need be.
    const QRect area = tile.adjusted(6, 4, -6, -4);
    const auto place = [&](const QFont& f) {
        return placeOverlay(area, text, QFontMetrics(f).height(), [this, &f](const QString& line) {
            return int(std::ceil(staticText(line, f).size().width()));
        });
    };
    *font = this->font();
    QVector<PlacedLine> placed = place(*font);
    if (placed.size() < text.count()) {
        QFont small = *font;
        // Three quarters of the normal size but at least 6 points: 10 becomes 7.5, and 7 becomes
        // 6. It is used only if more lines fit with it than with the normal font.
        small.setPointSizeF(std::max(6.0, font->pointSizeF() * 0.75));
        QVector<PlacedLine> fewer = place(small);
        if (fewer.size() > placed.size()) {
            placed = std::move(fewer);
            *font = small;
        }
    }
    return placed;
}

QVector<PlacedLine> DicomView::overlayLines(int tile) const {
    if (!doc_ || tile < 0 || tile >= layout_.count() || frame_ + tile > frameCount()) return {};
    QFont font;
    return placedOverlay(layout_.tileRect(size(), tile), frame_ + tile, &font);
}

void DicomView::paintOverlay(QPainter& painter, const QRect& tile, int k) const {
    QFont font;
    const QVector<PlacedLine> lines = placedOverlay(tile, k, &font);
    painter.setPen(kText);
    painter.setFont(font);
    for (const PlacedLine& l : lines) painter.drawStaticText(l.rect.topLeft(), staticText(l.text, font));
}

QPointF DicomView::imagePoint(int tile, QPointF screen) const {
    return placement_.toImage(layout_.tileRect(size(), tile), imageSize(), screen);
}

void DicomView::mousePressEvent(QMouseEvent* event) {
    if (!doc_ || event->button() != Qt::LeftButton) return;
    const int tile = layout_.tileAt(size(), event->position().toPoint());
    if (tile < 0 || frame_ + tile > frameCount()) return;
    // Keeps the window and pan as they were at the press. Moves apply the whole distance from the
    // start to these, so rounding does not add up and returning to the start restores them.
    drag_ = Drag{tile, event->position().toPoint(), event->position().toPoint(), window(), placement_.pan};
    if (tool_ == Measure) {
        const QPointF p = imagePoint(tile, event->position());
        measureTile_ = tile;
        measureLine_ = std::make_pair(p, p);
        measurement_ = measure(p, p, doc_->info().spacing);
    }
    update();
}

void DicomView::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_) return;
    drag_->now = event->position().toPoint();
    const QPoint delta = drag_->now - drag_->start;
    switch (tool_) {
        case WindowLevel: setWindow(dragWindow(drag_->window, delta, range_)); break;
        case Pan: placement_.pan = drag_->pan + QPointF(delta); break;
        case Measure:
            measureLine_->second = imagePoint(drag_->tile, event->position());
            measurement_ = measure(measureLine_->first, measureLine_->second, doc_->info().spacing);
            break;
        default: break;
    }
    update();
}

void DicomView::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_ || event->button() != Qt::LeftButton) return;
    // Takes in the release position first, as no move event need have come for it.
    mouseMoveEvent(event);
    if (tool_ == WindowRegion) {
        const QPointF a = imagePoint(drag_->tile, drag_->start);
        const QPointF b = imagePoint(drag_->tile, drag_->now);
        // Corners are ordered so a drag works in any direction, then floored to the pixels they
        // lie in; QRect includes both. From (14.1, 18.9) to (10.7, 20.2) gives columns 10 to 14
        // and rows 18 to 20. A plain click selects one pixel.
        const QRect region(QPoint(int(std::floor(std::min(a.x(), b.x()))), int(std::floor(std::min(a.y(), b.y())))),
                           QPoint(int(std::floor(std::max(a.x(), b.x()))), int(std::floor(std::max(a.y(), b.y())))));
        // Uses the values as displayed, so with subtraction on the window is fitted to the
        // differences, and setWindow stores it as the subtraction window.
        if (const auto f = displayedFrame(frame_ + drag_->tile)) {
            if (const auto w = windowFromValues(*f, region)) setWindow(*w);
        }
    }
    drag_.reset();
    update();
}

}  // namespace dicomviewer
