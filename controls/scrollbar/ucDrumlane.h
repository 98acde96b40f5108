// The owner-drawn scroll bar: two arrow buttons, a track and a thumb, every colour from bgColor.
#pragma once

#include <array>
#include <cstdint>

#include <QPoint>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include "ScrollBarGeometry.h"
#include "ScrollBarPainter.h"

// Models a scroll bar as an integer value with limits and two step sizes, which a host sets
// through Qt properties or a property bag and the user changes with the mouse. The Qt mouse
// handlers are paired with private On... methods that take plain points and flags, so the press,
// move and release logic doesn't depend on an event object. Three timers share one OnTimer entry,
// told apart by id. The down and hot flags, the last pointer position and the drag fields carry
// the state from one mouse event or timer tick to the next.
class ucDrumlane : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabledProperty)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(int SmallChange READ SmallChange WRITE setSmallChange)
    Q_PROPERTY(int LargeChange READ LargeChange WRITE setLargeChange)
    Q_PROPERTY(int ChangeDelay READ ChangeDelay WRITE setChangeDelay)
    Q_PROPERTY(int ChangeFrequency READ ChangeFrequency WRITE setChangeFrequency)
    Q_PROPERTY(int Orientation READ Orientation WRITE setOrientation)
    Q_PROPERTY(int Style READ Style WRITE setStyle)
    Q_PROPERTY(bool ShowButtons READ ShowButtons WRITE setShowButtons)
    Q_PROPERTY(qlonglong hWnd READ hWnd)
    Q_PROPERTY(int bgColor READ bgColor WRITE setBgColor)

public:
    explicit ucDrumlane(QWidget* parent = nullptr);
    ~ucDrumlane() override;

    // Number of ucDrumlane objects alive in this library.
    static int liveInstances();

    bool Enabled() const;
    int Max() const { return max_; }
    int Min() const { return min_; }
    int Value() const { return value_; }
    int SmallChange() const { return smallChange_; }
    int LargeChange() const { return largeChange_; }
    int ChangeDelay() const { return changeDelay_; }
    int ChangeFrequency() const { return changeFrequency_; }
    int Orientation() const { return orientation_; }
    int Style() const { return style_; }
    bool ShowButtons() const { return showButtons_; }
    // Read-only for hosts, since the property declares no WRITE accessor.
    qlonglong hWnd() const;
    int bgColor() const { return bgColor_; }

    void setEnabledProperty(bool v);
    void setMax(int v);
    void setMin(int v);
    void setValue(int v);
    void setSmallChange(int v);
    void setLargeChange(int v);
    void setChangeDelay(int v);
    void setChangeFrequency(int v);
    void setOrientation(int v);
    void setStyle(int v);
    void setShowButtons(bool v);
    void setBgColor(int v);

    // Repaints the whole control.
    Q_INVOKABLE void Refresh();

    // Property bag: keys matched without regard to case; entries equal to their default are not written.
    Q_INVOKABLE void ReadProperties(const QVariantMap& bag);
    Q_INVOKABLE QVariantMap WriteProperties() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Change();
    void Scroll();
    void ThemeChanged();
    // All arguments are non-const references, so a directly connected slot can write back into the
    // emitter's variables. A queued connection can't do that.
    void OnPaint(int& lhDC, int& x1, int& y1, int& x2, int& y2, int& ePart, int& eState);
    // Tells the container that a property changed (bgColor only).
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // The ids start at 1 while timers_ is indexed from 0 to 2, so an id must be reduced by one
    // before it serves as an index: HotTimer, 3, belongs to slot 2.
    enum TimerId { DelayTimer = 1, RepeatTimer = 2, HotTimer = 3 };

    int arrowSize() const;
    void UpdateLayout();
    void recomputeThumb();
    // Takes and returns 64 bits so that a sum can be formed before it is limited. With a value of
    // 2147483647 and a step of 10 the sum 2147483657 still fits here, while int arithmetic would
    // overflow.
    std::int64_t clampValue(std::int64_t v) const;
    bool StepDown(int delta, bool force);
    bool StepUp(int delta, bool force);
    bool step(std::int64_t delta, bool force);
    void StartTimer(int id, int ms);
    void StopTimer(int id);
    void OnLButtonDown(QPoint p);
    void OnMouseMove(bool buttonHeld, QPoint p);
    void OnLButtonUp();
    void OnTimer(int id);
    drumlane::ScrollBarLook look() const;

    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    int smallChange_ = 1;
    int largeChange_ = 10;
    int changeDelay_ = 500;
    int changeFrequency_ = 50;
    int orientation_ = drumlane::oVertical;
    int style_ = drumlane::sClassic;
    bool showButtons_ = true;
    int bgColor_ = 255;
    // Starts as max_ minus min_, 100 - 0. It is 64 bits wide because the widest span, 2147483647 -
    // (-2147483648) = 4294967295, doesn't fit an int.
    std::int64_t range_ = 100;

    drumlane::ScrollBarGeometry g_;
    int pressedPart_ = drumlane::PartNone;
    QPoint last_;
    QPoint cursor_{-1, -1};  // last known pointer position; outside once it left
    int dragOffset_ = 0;
    int dragStartValue_ = 0;
    bool tlButtonDown_ = false;
    bool brButtonDown_ = false;
    bool tlTrackDown_ = false;
    bool brTrackDown_ = false;
    bool thumbDown_ = false;
    bool tlButtonHot_ = false;
    bool brButtonHot_ = false;
    bool thumbHot_ = false;
    // Held by value, so the timers are destroyed, and thereby stopped, together with the control.
    std::array<QTimer, 3> timers_;
};
