#include "dicomviewer/DicomView.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>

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
}  // namespace

DicomView::DicomView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

DicomView::~DicomView() = default;

bool DicomView::setFile(const QString& path) {
    QString why;
    auto doc = ImageDocument::open(path, &why);
    doc_.reset();
    invalidate();
    drag_.reset();
    measureLine_.reset();
    measurement_.reset();
    placement_.pan = QPointF();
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
    const auto first = doc_->frame(frame_);
    range_ = 256;
    if (first && !first->color) {
        if (auto r = valueRange(*first)) range_ = std::max(1.0, double(r->second) - r->first + 1);
        if (doc_->info().fileWindow) window_ = *doc_->info().fileWindow;
        else if (auto w = windowFromValues(*first)) window_ = *w;
    }
    subWindow_ = Window{0, window_.width};
    update();
    emit fileChanged(path);
    emit frameChanged(frame_);
    return true;
}

QString DicomView::file() const { return doc_ ? doc_->path() : QString(); }

int DicomView::frameCount() const { return doc_ ? doc_->frameCount() : 0; }

void DicomView::setFrame(int frame) {
    if (!doc_) return;
    const int k = std::clamp(frame, 1, frameCount());
    if (k == frame_) return;
    frame_ = k;
    update();
    emit frameChanged(frame_);
}

void DicomView::nextFrame() {
    if (frameCount() > 1) setFrame(frame_ < frameCount() ? frame_ + 1 : 1);
}

void DicomView::previousFrame() {
    if (frameCount() > 1) setFrame(frame_ > 1 ? frame_ - 1 : frameCount());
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
    update();
}

void DicomView::setZoom(int percent) {
    if (percent < 1) return;
    placement_.zoomPercent = percent;
    placement_.pan = QPointF();
    update();
}

double DicomView::scale() const {
    return placement_.scale(layout_.tileRect(size(), 0), imageSize());
}

void DicomView::setTool(int tool) {
    if (tool < WindowLevel || tool > Measure) return;
    tool_ = tool;
    drag_.reset();
    update();
}

void DicomView::setTiles(int columns, int rows) {
    if (columns < 1 || rows < 1) return;
    layout_ = TileLayout{columns, rows};
    measureLine_.reset();
    update();
}

bool DicomView::saveView(const QString& path) {
    if (!doc_) return false;
    const QImage image = renderView();
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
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
    w.width = std::max(1.0, w.width);
    (subtraction_ ? subWindow_ : window_) = w;
    invalidate();
    update();
}

bool DicomView::isColour() const {
    if (!doc_) return false;
    const auto f = doc_->frame(frame_);
    return !f || f->color;
}

std::shared_ptr<const Frame> DicomView::displayedFrame(int k) const {
    if (!doc_) return nullptr;
    auto f = doc_->frame(k);
    if (subtraction_ && f && !f->color) return doc_->subtracted(k);
    return f;
}

QSize DicomView::imageSize() const {
    if (!doc_) return {};
    const auto f = doc_->frame(frame_);
    return f ? QSize(f->width, f->height) : QSize();
}

void DicomView::invalidate() { rendered_.clear(); }

const QImage& DicomView::renderedFrame(int k) const {
    auto it = rendered_.find(k);
    if (it != rendered_.end()) return it->second;
    // Keep rendered frames for stepping, up to about 256 MB.
    qsizetype bytes = 0;
    for (const auto& [frame, image] : rendered_) bytes += image.sizeInBytes();
    if (bytes > (qsizetype(256) << 20)) rendered_.clear();
    QImage image;
    if (const auto f = displayedFrame(k)) {
        image = renderFrame(*f, window(), table_, doc_->info().monochrome1);
    }
    return rendered_.emplace(k, std::move(image)).first->second;
}

QImage DicomView::renderView(QSize size) const {
    if (size.isEmpty()) size = this->size();
    if (size.width() < 16 || size.height() < 16) size = imageSize().isEmpty() ? QSize(512, 512) : imageSize();
    QImage out(size, QImage::Format_RGB32);
    QPainter painter(&out);
    paintView(painter, size);
    return out;
}

void DicomView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintView(painter, size());
}

void DicomView::paintView(QPainter& painter, const QSize& size, bool magnifier) const {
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
        if (k > frameCount()) break;
        const QImage& image = renderedFrame(k);
        if (image.isNull()) continue;
        painter.save();
        painter.setClipRect(tile);
        // Smooth when shrinking; enlarged pixels stay sharp.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, placement_.scale(tile, image.size()) < 1.0);
        painter.drawImage(placement_.imageRect(tile, image.size()), image);
        if (overlay_) paintOverlay(painter, tile, k);
        if (i == measureTile_ && measureLine_ && measurement_) {
            const QPointF a = placement_.toScreen(tile, image.size(), measureLine_->first);
            const QPointF b = placement_.toScreen(tile, image.size(), measureLine_->second);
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
            paintView(inner, size, false);
        }
        const int half = kMagnifierSize / (2 * kMagnifierFactor);
        const QRect source(drag_->now - QPoint(half, half), QSize(2 * half, 2 * half));
        const QRect target(drag_->now - QPoint(kMagnifierSize / 2, kMagnifierSize / 2),
                           QSize(kMagnifierSize, kMagnifierSize));
        painter.drawImage(target, view, source);
        painter.setPen(kTool);
        painter.drawRect(target);
    }
}

void DicomView::paintOverlay(QPainter& painter, const QRect& tile, int k) const {
    const ImageInfo& info = doc_->info();
    painter.setPen(kText);
    const QRect area = tile.adjusted(6, 4, -6, -4);
    QStringList left;
    if (!info.patientName.isEmpty()) left << info.patientName;
    if (!info.patientId.isEmpty()) left << info.patientId;
    if (!info.studyDate.isEmpty()) left << info.studyDate;
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, left.join('\n'));
    QStringList bottom;
    if (!info.seriesNumber.isEmpty()) bottom << QStringLiteral("序列 %1").arg(info.seriesNumber);
    bottom << QStringLiteral("帧 %1/%2").arg(k).arg(frameCount());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignBottom, bottom.join('\n'));
    QStringList right;
    if (!isColour()) {
        const Window w = window();
        right << QStringLiteral("窗位 %1  窗宽 %2").arg(w.centre, 0, 'f', 0).arg(w.width, 0, 'f', 0);
        if (subtraction_) right << QStringLiteral("减影");
    }
    right << QStringLiteral("缩放 %1%").arg(std::lround(placement_.scale(tile, imageSize()) * 100));
    painter.drawText(area, Qt::AlignRight | Qt::AlignTop, right.join('\n'));
}

QPointF DicomView::imagePoint(int tile, QPointF screen) const {
    return placement_.toImage(layout_.tileRect(size(), tile), imageSize(), screen);
}

void DicomView::mousePressEvent(QMouseEvent* event) {
    if (!doc_ || event->button() != Qt::LeftButton) return;
    const int tile = layout_.tileAt(size(), event->position().toPoint());
    if (tile < 0 || frame_ + tile > frameCount()) return;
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
    mouseMoveEvent(event);
    if (tool_ == WindowRegion) {
        const QPointF a = imagePoint(drag_->tile, drag_->start);
        const QPointF b = imagePoint(drag_->tile, drag_->now);
        const QRect region(QPoint(int(std::floor(std::min(a.x(), b.x()))), int(std::floor(std::min(a.y(), b.y())))),
                           QPoint(int(std::floor(std::max(a.x(), b.x()))), int(std::floor(std::max(a.y(), b.y())))));
        if (const auto f = displayedFrame(frame_ + drag_->tile)) {
            if (const auto w = windowFromValues(*f, region)) setWindow(*w);
        }
    }
    drag_.reset();
    update();
}

}  // namespace dicomviewer
