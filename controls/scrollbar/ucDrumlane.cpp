// The scroll-bar control: properties, property bag, pressing, paging, auto-repeat, thumb drag, hot tracking.
#include "component/PropertyBag.h"
#include "ucDrumlane.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>

using namespace drumlane;

namespace {
// DrumlaneExports.cpp passes the test for zero to COMPONENT_LIBRARY, so constructor and destructor
// have to keep this count balanced.
std::atomic<int> g_liveInstances{0};

constexpr int kHotPollMs = 25;
// Applied both in setChangeFrequency and when the repeat timer starts, because ReadProperties
// stores the number without the setter.
constexpr int kMinFrequency = 25;
}  // namespace

ucDrumlane::ucDrumlane(QWidget* parent) : QWidget(parent) {
    ++g_liveInstances;
    // Without tracking, Qt sends moves only while a button is held, and the hot look couldn't
    // start.
    setMouseTracking(true);
    // Qt then doesn't erase the background before paintEvent, so DrawScrollBar has to cover the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Timer ids run without gaps from DelayTimer to HotTimer, and a timer's index is its id less
    // one. A new timer has to keep to both.
    for (int id = DelayTimer; id <= HotTimer; ++id)
        connect(&timers_[id - 1], &QTimer::timeout, this, [this, id] { OnTimer(id); });
    UpdateLayout();
}

ucDrumlane::~ucDrumlane() { --g_liveInstances; }

int ucDrumlane::liveInstances() { return g_liveInstances.load(); }

// --- properties ---

bool ucDrumlane::Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }

void ucDrumlane::setEnabledProperty(bool v) {
    // Sets or clears WA_ForceDisabled, which Enabled() reads. A bar that is disabled only through
    // its parent therefore still reports Enabled as true.
    setEnabled(v);
    update();
}

void ucDrumlane::setMax(int v) {
    // A maximum below the minimum is raised to it, and setMin does the reverse. To go from 0..100
    // to 200..300, set Max first; setting Min first would stop it at 100.
    if (v < min_) v = min_;
    max_ = v;
    // 64 bits, because the distance between the smallest and the largest int doesn't fit in an
    // int.
    range_ = std::int64_t(max_) - min_;
    // The value is pulled into the new range without emitting Change; setMin does the same.
    if (value_ > max_) value_ = max_;
    recomputeThumb();
    update();
}

void ucDrumlane::setMin(int v) {
    if (v > max_) v = max_;
    min_ = v;
    range_ = std::int64_t(max_) - min_;
    if (value_ < min_) value_ = min_;
    recomputeThumb();
    update();
}

void ucDrumlane::setValue(int v) {
    const int before = value_;
    value_ = static_cast<int>(clampValue(v));
    g_.thumbPos = g_.ValueToPos(value_, min_, range_);
    g_.LayoutTrack();
    update();
    // Emitted last, when value and thumb already agree, and only if the clamped value differs:
    // setting 150 on a 0..100 bar that stands at 100 is silent.
    if (value_ != before) emit Change();
}

void ucDrumlane::setSmallChange(int v) {
    smallChange_ = v <= 0 ? 1 : v;
    recomputeThumb();
    update();
}

void ucDrumlane::setLargeChange(int v) {
    // ThumbSize divides by this value, so zero and negative pages become 1.
    largeChange_ = v <= 0 ? 1 : v;
    recomputeThumb();
    update();
}

void ucDrumlane::setChangeDelay(int v) { changeDelay_ = std::max(0, v); }

void ucDrumlane::setChangeFrequency(int v) { changeFrequency_ = std::max(kMinFrequency, v); }

void ucDrumlane::setOrientation(int v) {
    orientation_ = std::clamp(v, int(oVertical), int(oHorizontal));
    // The size hint swaps its axes with the orientation, so the surrounding layout has to ask
    // again.
    updateGeometry();
    UpdateLayout();
}

void ucDrumlane::setStyle(int v) {
    style_ = std::clamp(v, int(sClassic), int(sFlat));
    update();
}

void ucDrumlane::setShowButtons(bool v) {
    showButtons_ = v;
    updateGeometry();
    UpdateLayout();
}

qlonglong ucDrumlane::hWnd() const { return static_cast<qlonglong>(winId()); }

void ucDrumlane::setBgColor(int v) {
    bgColor_ = v;
    emit propertyChanged(QStringLiteral("bgColor"));
    update();
}

void ucDrumlane::Refresh() { update(); }

QSize ucDrumlane::sizeHint() const {
    const int bs = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return orientation_ == oVertical ? QSize(bs, 6 * bs) : QSize(6 * bs, bs);
}

QSize ucDrumlane::minimumSizeHint() const {
    // The shortest bar that still has a thumb.
    const int bs = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Same condition as in LayoutButtons: with 17-pixel arrows it gives 42, and without buttons 8.
    const int along = 2 * arrowSize() + 8;
    return orientation_ == oVertical ? QSize(bs, along) : QSize(along, bs);
}

// --- layout ---

int ucDrumlane::arrowSize() const {
    return showButtons_ ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
}

// The length has to be set before the position, since ValueToPos works with the free track that
// the length leaves. LayoutTrack comes last because it reads both.
void ucDrumlane::recomputeThumb() {
    g_.thumbLen = g_.ThumbSize(range_, largeChange_);
    g_.thumbPos = g_.ValueToPos(value_, min_, range_);
    g_.LayoutTrack();
}

void ucDrumlane::UpdateLayout() {
    // The buttons come first, as they set the track length that ThumbSize divides.
    g_.LayoutButtons(width(), height(), orientation_ == oVertical, arrowSize());
    recomputeThumb();
    update();
}

// Takes 64 bits so that step can add a delta near the int limits first and clamp afterwards:
// 2147483647 + 10 is still a correct number here.
std::int64_t ucDrumlane::clampValue(std::int64_t v) const {
    if (v < min_) v = min_;
    if (v > max_) v = max_;
    return v;
}

// --- stepping ---

bool ucDrumlane::StepDown(int delta, bool force) { return step(-std::int64_t(delta), force); }

bool ucDrumlane::StepUp(int delta, bool force) { return step(std::int64_t(delta), force); }

// Shared by the buttons, the tracks and auto-repeat. The result says whether the value moved; the
// repeat timer uses false from a button step as the sign that the end is reached.
bool ucDrumlane::step(std::int64_t delta, bool force) {
    const int stepped = static_cast<int>(clampValue(value_ + delta));
    const bool changed = stepped != value_;
    if (changed) {
        value_ = stepped;
        g_.thumbPos = g_.ValueToPos(value_, min_, range_);
        g_.LayoutTrack();
    }
    // A forced call repaints even at the end of the range, so that a button still shows its
    // pressed look there.
    if (changed || force) update();
    // A handler may delete the bar, so only the local flag is used after this.
    if (changed) emit Change();
    return changed;
}

void ucDrumlane::StartTimer(int id, int ms) {
    timers_[id - 1].start(std::max(0, ms));
}

void ucDrumlane::StopTimer(int id) { timers_[id - 1].stop(); }

// --- mouse ---

void ucDrumlane::OnLButtonDown(QPoint p) {
    // Kept for the repeat timer, which fires without a mouse position of its own.
    last_ = p;
    pressedPart_ = g_.HitTest(p);
    // The step calls below emit Change, whose handler can destroy this object; the guarded pointer
    // shows that afterwards.
    QPointer<ucDrumlane> self(this);
    switch (pressedPart_) {
    case PartTLButton:
        tlButtonDown_ = true;
        // Hot wins over pressed in buttonState, so the flag has to go for the pressed look to
        // appear.
        tlButtonHot_ = false;
        StepDown(smallChange_, true);
        break;
    case PartBRButton:
        brButtonDown_ = true;
        brButtonHot_ = false;
        StepUp(smallChange_, true);
        break;
    case PartTLTrack:
        tlTrackDown_ = true;
        StepDown(largeChange_, false);
        break;
    case PartBRTrack:
        brTrackDown_ = true;
        StepUp(largeChange_, false);
        break;
    case PartThumb:
        // Keeps the grabbed point of the thumb under the pointer. With the thumb at 40 and a press
        // at 45 the offset is -5, so a pointer at 60 puts the thumb at 55.
        dragOffset_ = (g_.vertical ? g_.thumb.top : g_.thumb.left) - g_.along(p);
        // Needed twice: to go back when the drag leaves its limits, and to decide on release
        // whether Change is due.
        dragStartValue_ = value_;
        thumbDown_ = true;
        thumbHot_ = false;
        update();
        // A drag needs no auto-repeat, so it leaves before the delay timer is started.
        return;
    default:
        return;
    }
    if (!self) return;  // a Change handler may have closed the form
    // The first step has already been made; repeating starts only after changeDelay_ milliseconds.
    StopTimer(DelayTimer);
    StartTimer(DelayTimer, changeDelay_);
}

void ucDrumlane::OnMouseMove(bool buttonHeld, QPoint p) {
    last_ = p;
    if (buttonHeld) {
        switch (pressedPart_) {
        case PartTLButton:
        case PartBRButton: {
            bool& down = pressedPart_ == PartTLButton ? tlButtonDown_ : brButtonDown_;
            // A held button springs up when the pointer leaves it and goes down again on return.
            // The repeat timer makes the same test before it steps.
            const bool inside = (pressedPart_ == PartTLButton ? g_.tlButton : g_.brButton).contains(p);
            if (down != inside) {
                down = inside;
                update();
            }
            break;
        }
        case PartThumb: {
            const int oldPos = g_.thumbPos;
            const int oldValue = value_;
            if (g_.dragLimit.contains(p)) {
                const int lo = g_.trackStart();
                // std::clamp needs a lower bound that isn't above the upper one, hence the max
                // with lo.
                const int hi = std::max(lo, g_.trackEnd() - g_.thumbLen);
                g_.thumbPos = std::clamp(g_.along(p) + dragOffset_, lo, hi);
                value_ = g_.PosToValue(min_, range_);
            } else {
                // Outside the drag limits the thumb jumps back to where the drag began, yet the
                // drag goes on: moving back inside picks it up again.
                value_ = dragStartValue_;
                g_.thumbPos = g_.ValueToPos(value_, min_, range_);
            }
            if (g_.thumbPos != oldPos) {
                g_.LayoutTrack();
                update();
                // Scroll reports value changes during the drag; Change is held back until release.
                // A move by pixels that rounds to the same value redraws without a signal.
                if (value_ != oldValue) emit Scroll();
            }
            break;
        }
        default:
            break;
        }
        return;
    }

    const int part = g_.HitTest(p);
    // Tracks have no hot look. Moving onto one leaves an old hot flag in place until the hot timer
    // finds that the pointer has left that part.
    if (part != PartTLButton && part != PartBRButton && part != PartThumb) return;
    bool& hot = part == PartTLButton ? tlButtonHot_ : part == PartBRButton ? brButtonHot_ : thumbHot_;
    // Already hot means nothing to repaint.
    if (hot) return;
    // At most one hot flag is set at a time; the else-if chain in the HotTimer case relies on
    // this.
    tlButtonHot_ = brButtonHot_ = thumbHot_ = false;
    hot = true;
    update();
    StopTimer(HotTimer);
    StartTimer(HotTimer, kHotPollMs);
}

// Ends a press of either kind. It also runs when the bar is hidden or disabled in mid-press, so it
// can't assume a real button release.
void ucDrumlane::OnLButtonUp() {
    StopTimer(HotTimer);
    StopTimer(DelayTimer);
    StopTimer(RepeatTimer);
    // Steps and pages have emitted Change as they happened; a drag emits it once here, and only if
    // the value ends up different from where it started.
    if (pressedPart_ == PartThumb && value_ != dragStartValue_) {
        QPointer<ucDrumlane> self(this);
        // Cleared before the signal, because a handler that hides or disables the bar leads back
        // into this method, and a part still marked as pressed would emit Change a second time.
        pressedPart_ = PartNone;
        emit Change();
        if (!self) return;
    }
    pressedPart_ = PartNone;
    tlButtonDown_ = brButtonDown_ = tlTrackDown_ = brTrackDown_ = thumbDown_ = false;
    // Snaps the thumb to the exact place of its value. On a 0..3 range with 100 free pixels, a
    // thumb dropped 40 pixels along stands for value 1 and moves back to 33.
    g_.thumbPos = g_.ValueToPos(value_, min_, range_);
    g_.LayoutTrack();
    update();
}

void ucDrumlane::OnTimer(int id) {
    switch (id) {
    case DelayTimer:
        // Stopped by hand so that the delay fires once per press and then hands over to the repeat
        // timer.
        StopTimer(DelayTimer);
        // A stored frequency below the floor would spin the event loop.
        StartTimer(RepeatTimer, std::max(kMinFrequency, changeFrequency_));
        break;
    case RepeatTimer:
        switch (pressedPart_) {
        case PartTLButton:
            // Outside the button nothing is stepped, but the timer keeps running, so repeating
            // resumes when the pointer returns. It stops only when a step no longer moves the
            // value.
            if (g_.tlButton.contains(last_) && !StepDown(smallChange_, false)) StopTimer(RepeatTimer);
            break;
        case PartBRButton:
            if (g_.brButton.contains(last_) && !StepUp(smallChange_, false)) StopTimer(RepeatTimer);
            break;
        case PartTLTrack:
            // Pages until the thumb's start has reached the pointer: with the pointer at 50, a
            // thumb at 80 moves again and one at 48 doesn't. The timer isn't stopped, so moving
            // the pointer further along resumes paging.
            if (g_.thumbPos > g_.along(last_)) {
                tlTrackDown_ = true;
                StepDown(largeChange_, false);
            } else {
                tlTrackDown_ = false;
                update();
            }
            break;
        case PartBRTrack:
            // Going the other way, the far end of the thumb is what has to reach the pointer.
            if (g_.thumbPos + g_.thumbLen < g_.along(last_)) {
                brTrackDown_ = true;
                StepUp(largeChange_, false);
            } else {
                brTrackDown_ = false;
                update();
            }
            break;
        default:
            break;
        }
        break;
    case HotTimer: {
        const auto clearIfLeft = [this](bool& hot, const Rect& r) {
            // Uses cursor_ and not last_, because only cursor_ is reset when the pointer leaves
            // the widget.
            if (!r.contains(cursor_)) {
                hot = false;
                StopTimer(HotTimer);
                update();
            }
        };
        if (tlButtonHot_)
            clearIfLeft(tlButtonHot_, g_.tlButton);
        else if (brButtonHot_)
            clearIfLeft(brButtonHot_, g_.brButton);
        else if (thumbHot_)
            clearIfLeft(thumbHot_, g_.thumb);
        break;
    }
    default:
        break;
    }
}

void ucDrumlane::mousePressEvent(QMouseEvent* e) {
    cursor_ = e->position().toPoint();
    // OnLButtonDown emits Change through the step calls, so no member is touched after it returns.
    if (e->button() == Qt::LeftButton) OnLButtonDown(cursor_);
}

void ucDrumlane::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second click of a double click arrives as this event alone: one more press.
    cursor_ = e->position().toPoint();
    if (e->button() == Qt::LeftButton) OnLButtonDown(cursor_);
}

void ucDrumlane::mouseMoveEvent(QMouseEvent* e) {
    cursor_ = e->position().toPoint();
    // Any held button counts, not only the left one, so hot tracking pauses while the right button
    // is down; pressedPart_ then decides whether a drag is going on.
    OnMouseMove(e->buttons() != Qt::NoButton, cursor_);
}

void ucDrumlane::mouseReleaseEvent(QMouseEvent* e) {
    cursor_ = e->position().toPoint();
    if (e->button() == Qt::LeftButton) OnLButtonUp();
}

void ucDrumlane::leaveEvent(QEvent* e) {
    // A point outside every part, so the next hot poll drops the highlight even though no further
    // move arrives.
    cursor_ = QPoint(-1, -1);
    QWidget::leaveEvent(e);
}

void ucDrumlane::hideEvent(QHideEvent* e) {
    // Hiding ends a press as a cancelled mode does.
    if (pressedPart_ != PartNone) OnLButtonUp();
    QWidget::hideEvent(e);
}

void ucDrumlane::changeEvent(QEvent* e) {
    // A disabled widget gets no release event, so the press is ended here; otherwise its timers
    // would go on stepping the value.
    if (e->type() == QEvent::EnabledChange && !isEnabled() && pressedPart_ != PartNone) OnLButtonUp();
    QWidget::changeEvent(e);
}

// --- drawing ---

ScrollBarLook ucDrumlane::look() const {
    // A snapshot of the flags, so that the painter depends on plain data and not on the control.
    ScrollBarLook l;
    l.style = style_;
    l.bgColor = bgColor_;
    l.tlButtonDown = tlButtonDown_;
    l.brButtonDown = brButtonDown_;
    l.tlTrackDown = tlTrackDown_;
    l.brTrackDown = brTrackDown_;
    l.tlButtonHot = tlButtonHot_;
    l.brButtonHot = brButtonHot_;
    l.thumbHot = thumbHot_;
    return l;
}

void ucDrumlane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawScrollBar(p, g_, look());
}

void ucDrumlane::resizeEvent(QResizeEvent*) { UpdateLayout(); }

// --- property bag ---

namespace {
// The table order is shared with the fields array in ReadProperties and the ints array in
// WriteProperties. The static_asserts there compare only the lengths, so a new entry has to go to
// the same place in the three lists.
struct Entry {
    const char* key;
    int def;
};
// Written and read in this order.
const Entry kIntEntries[] = {
    {"Min", 0},          {"Max", 100},           {"Value", 0},        {"SmallChange", 1}, {"LargeChange", 10},
    {"ChangeDelay", 500}, {"ChangeFrequency", 50}, {"Orientation", 0}, {"Style", 0},
};
}  // namespace

void ucDrumlane::ReadProperties(const QVariantMap& bag) {
    const component::PropertyBag stored(bag);
    const auto readInt = [&](const char* key, int def) { return stored.intValue(key, def); };
    const auto readBool = [&](const char* key, bool def) { return stored.boolValue(key, def); };

    const bool enabled = readBool("Enabled", true);
    // Fields are filled directly because the setters depend on order: a stored range of 200..300
    // read Min first would be cut at the current Max. It also means that no Change or Scroll is
    // emitted while loading.
    int* const fields[] = {&min_,         &max_,            &value_,       &smallChange_, &largeChange_,
                           &changeDelay_, &changeFrequency_, &orientation_, &style_};
    static_assert(std::size(fields) == std::size(kIntEntries));
    for (size_t i = 0; i < std::size(kIntEntries); ++i) *fields[i] = readInt(kIntEntries[i].key, kIntEntries[i].def);
    showButtons_ = readBool("ShowButtons", true);
    // Bypassing setMin and setMax leaves the range stale, so it is computed here, ahead of the
    // thumb that depends on it.
    range_ = std::int64_t(max_) - min_;
    // Comes after orientation_ and showButtons_ have been read, since both decide the layout.
    g_.LayoutButtons(width(), height(), orientation_ == oVertical, arrowSize());
    recomputeThumb();
    bgColor_ = readInt("bgColor", 255);
    setEnabled(enabled);
    updateGeometry();
    update();
}

QVariantMap ucDrumlane::WriteProperties() const {
    QVariantMap bag;
    // Enabled, ShowButtons and bgColor stand outside the table. Their defaults here (true, true
    // and 255) have to match those in ReadProperties, or a value left out would come back as a
    // different one.
    if (!Enabled()) bag.insert(QStringLiteral("Enabled"), false);
    const int ints[] = {min_, max_, value_, smallChange_, largeChange_, changeDelay_, changeFrequency_, orientation_, style_};
    static_assert(std::size(ints) == std::size(kIntEntries));
    for (size_t i = 0; i < std::size(kIntEntries); ++i)
        if (ints[i] != kIntEntries[i].def) bag.insert(QString::fromLatin1(kIntEntries[i].key), ints[i]);
    if (!showButtons_) bag.insert(QStringLiteral("ShowButtons"), false);
    if (bgColor_ != 255) bag.insert(QStringLiteral("bgColor"), bgColor_);
    return bag;
}
