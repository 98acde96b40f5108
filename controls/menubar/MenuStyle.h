// The menu style: draws and sizes the converted menu bar and popup menus of the engine's host
// window, passing everything else to the base style.
#pragma once

#include <QProxyStyle>

namespace corvella {

class Cqzmenu;

class MenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes ownership of base.
    MenuStyle(const Cqzmenu* engine, QStyle* base);

    void drawControl(ControlElement element, const QStyleOption* opt, QPainter* p,
                     const QWidget* w = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* opt, QPainter* p,
                       const QWidget* w = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* opt = nullptr, const QWidget* w = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                           const QWidget* w = nullptr) const override;

private:
    const Cqzmenu* engine_;
};

}  // namespace corvella
