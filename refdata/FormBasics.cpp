#include "FormBasics.h"

#include <QWidget>

#include "Chrome.h"
#include "CommandPictures.h"
#include "Mmain.h"
#include "component/ComponentHost.h"
#include "grid/FlexGrid.h"

namespace refdata {

QWidget* makeButton(QWidget* parent, const QString& name, const QString& caption, const QString& key,
                    const QString& tip) {
    QWidget* w = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), parent);
    if (!w) w = new QWidget(parent);
    w->setObjectName(name);
    component::setProperty(w, QStringLiteral("Caption"), caption);
    if (!key.isEmpty()) component::setProperty(w, QStringLiteral("Keys"), key);
    if (!tip.isEmpty()) component::setProperty(w, QStringLiteral("TipText"), tip);
    return w;
}

int tw(int twips) { return grid::twipsToPixels(twips); }

QFont fieldFont() {
    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(10.5);
    return f;
}

void setBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void onClick(QWidget* button, QObject* context, std::function<void()> handler) {
    component::connectEvent(button, QStringLiteral("Click"), context,
                            [handler = std::move(handler)](QVariantList&) { handler(); });
}

QVector<QWidget*> makeToolbar(QWidget* pictool, const QVector<ToolButton>& buttons) {
    QVector<QWidget*> out;
    for (const ToolButton& b : buttons) {
        const QString caption = QString::fromUtf8(b.caption), key = QString::fromLatin1(b.key);
        const QString tip = b.tip ? QString::fromUtf8(b.tip) : caption + QLatin1Char('(') + key + QLatin1Char(')');
        QWidget* w = makeButton(pictool, QString::fromLatin1(b.name), caption, key, tip);
        w->setGeometry(tw(b.left), tw(60), tw(870), tw(870));
        component::setProperty(w, QStringLiteral("Style"), 1);
        component::setProperty(w, QStringLiteral("Persent"), 70);
        foundation::setCommandPicture(w, QString::fromLatin1(b.icon), 32);
        out.append(w);
    }
    return out;
}

void setupListGrid(grid::FlexGrid& g, const QVector<ColumnSpec>& columns) {
    g.setFixedCols(0);
    g.setSelectionMode(1);
    g.setCols(columns.size());
    g.setRowHeight(0, foundation::SkinPalette[foundation::BandHeight] * grid::kTwipsPerPixel);
    for (int c = 0; c < columns.size(); ++c) {
        g.setColWidth(c, columns[c].width);
        g.setColAlignment(c, columns[c].alignment);
        g.setColAlignmentFixed(c, Qt::AlignCenter);
        g.setTextMatrix(0, c, columns[c].header);
    }
}

void showList(grid::FlexGrid& g, const QVector<QStringList>& rows, bool filled, int row) {
    if (g.Rows() != rows.size() + 1) {
        // Rows that went away are removed where they stood, so the others keep their places.
        while (g.Rows() > rows.size() + 1 && g.Rows() > 2) {
            int gone = g.Rows() - 1;
            for (int r = 1; r < g.Rows() - 1 && r <= rows.size(); ++r)
                if (g.TextMatrix(r, 0) != rows[r - 1].value(0)) {
                    gone = r;
                    break;
                }
            g.RemoveItem(gone);
        }
        g.setRows(rows.size() + 1);
    }
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < g.Cols(); ++c)
            if (g.TextMatrix(r + 1, c) != rows[r].value(c)) g.setTextMatrix(r + 1, c, rows[r].value(c));
    g.setHighLight(filled ? 1 : 0);
    // A filled list draws its lines in the colour of button shadows.
    g.setGridColor(filled ? foundation::colorOf(static_cast<std::int32_t>(0x80000010)) : QColor(Qt::white));
    if (g.Row() != row || g.RowSel() != row) {
        g.setRow(row);
        g.setCol(0);
        g.setRowSel(row);
        g.setColSel(g.Cols() - 1);
    }
}

void extendRowSelection(grid::FlexGrid& g) {
    if (g.Row() == g.RowSel()) return;
    g.setRow(g.RowSel());
    g.setColSel(g.Cols() - 1);
}

}  // namespace refdata
