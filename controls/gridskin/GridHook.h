// One skinned grid: paints the skin after the grid paints and turns the wheel into one-row steps.
// The hook is a child of its grid, so it goes when the grid goes. Grids are reached by name only.
#pragma once

#include <QObject>
#include <QPointer>

#include "SkinPainter.h"

class QPainter;

namespace grelmont {

// The values shared by every skinned grid of this thread.
SkinValues& skinValues();

class GridHook : public QObject {
    Q_OBJECT
public:
    // Hooks grid; nullptr when it has no afterPaint(QPainter*) signal.
    static GridHook* hook(QObject* grid);
    // The hook of grid, if it has one.
    static GridHook* of(QObject* grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void paintSkin(QPainter* painter);

private:
    GridHook(QObject* grid, int headHeight);
    QObject* grid() const { return parent(); }
    HeaderBand headerBand() const;

    int headHeight_;  // pixels, fixed when the grid was hooked
};

// Hooked grids by form: loading adds a form's grids, unloading removes exactly that form's.
class SkinRegistry {
public:
    static void load(QObject* form);
    static void unload(QObject* form);
    // Forms with hooked grids on this thread.
    static int formCount();
};

}  // namespace grelmont
