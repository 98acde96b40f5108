#include "WorklistGrid.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

#include "Chrome.h"
#include "ModADOconnect.h"
#include "dialogs/MessageBox.h"
#include "Mmain.h"
#include "grid/FlexGrid.h"

namespace mainwindow {

int widenedColumnWidth(int baseTwips, int screenPixels) {
    if (screenPixels <= 1024) return baseTwips;
    return static_cast<int>(std::nearbyint(double(screenPixels - 1024) * grid::kTwipsPerPixel + baseTwips));
}

int screenWidthPixels() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1024;
}

std::shared_ptr<const foundation::RecordSet> fillListRows(grid::FlexGrid& g, const ListStatement& statement) {
    const foundation::StatusCollection r = foundation::QueryRecords(statement.sql, statement.params);
    if (r.errorNumber() != 0) {
        if (r.errorNumber() != foundation::StatusCollection::kNoRows)
            dialogs::messageBox(r.errorText(), dialogs::Icon::Critical, dialogs::Buttons::Ok,
                                QStringLiteral("系统错误"));
        return nullptr;
    }
    g.setRows(r.data()->RecordCount() + 1);
    setFilledMark(g);
    return r.data();
}

void resetList(grid::FlexGrid& g, const ListColumn* columns, int count, int wideColumn, int screenPixels) {
    g.Clear();
    g.setFixedRows(0);
    g.setRows(0);
    g.setRows(2);
    g.setFixedRows(1);
    g.setCols(count);
    g.setFixedCols(0);  // only the header row is fixed: column 0 holds data
    g.setLeftCol(0);    // a list opens at its first column
    for (int c = 0; c < count; ++c) {
        g.setTextMatrix(0, c, QString::fromUtf8(columns[c].header));
        g.setColWidth(c, c == wideColumn ? widenedColumnWidth(columns[c].width, screenPixels) : columns[c].width);
        g.setColAlignment(c, columns[c].alignment);
        g.setColAlignmentFixed(c, Qt::AlignCenter);
    }
    // A worklist selects whole rows: the selected report or study is highlighted across the list.
    g.setSelectionMode(1);
    setEmptyMark(g);
    g.setRowHeight(0, grid::pixelsToTwips(foundation::SkinPalette[foundation::BandHeight]));
}

}  // namespace mainwindow
