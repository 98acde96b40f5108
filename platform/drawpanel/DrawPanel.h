// A picture panel whose drawing persists in its own image: pixel coordinates,
// a foreground colour for lines and text, cleared to its back colour.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

namespace drawpanel {

class DrawPanel : public QWidget {
    Q_OBJECT
public:
    explicit DrawPanel(QWidget* parent = nullptr);

    int ScaleWidth() const { return width(); }
    int ScaleHeight() const { return height(); }

    QColor BackColor() const { return back_; }
    // Changing the back colour erases the drawing, as clearing does.
    void setBackColor(const QColor& c);
    QColor ForeColor() const { return fore_; }
    void setForeColor(const QColor& c) { fore_ = c; }

    // Erases the drawing to the back colour and returns the text position to (0, 0).
    void Cls();
    // A one-pixel line from (x1, y1) to (x2, y2); the end point itself is not painted.
    void Line(int x1, int y1, int x2, int y2);
    // Text at (CurrentX, CurrentY) as its top-left corner, on a transparent background.
    void Print(const QString& text);
    double TextWidth(const QString& text) const;
    double TextHeight(const QString& text) const;
    double CurrentX = 0;
    double CurrentY = 0;

    // The panel's own image (what shows), for tests and for painting over.
    const QImage& image() const { return image_; }

signals:
    void Resize();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void fitImage();

    QImage image_;
    QColor back_{Qt::white};
    QColor fore_{Qt::black};
};

}  // namespace drawpanel
