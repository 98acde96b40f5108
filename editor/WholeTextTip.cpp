#include "WholeTextTip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace editor {

namespace {

// The line edit's inset of its text on each side, inside its contents rectangle.
constexpr int kTextInset = 2;

class TipKeeper : public QObject {
public:
    explicit TipKeeper(QLineEdit* field) : QObject(field), field_(field) {
        connect(field, &QLineEdit::textChanged, this, &TipKeeper::update);
        field->installEventFilter(this);
        update();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
            update();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void update() {
        const QString tip = showsWholeText(*field_) ? QString() : field_->text();
        if (field_->toolTip() != tip) field_->setToolTip(tip);
    }

    QLineEdit* field_;
};

}  // namespace

bool showsWholeText(const QLineEdit& field) {
    // The room the line edit paints its text into, measured as it measures it.
    QStyleOptionFrame opt;
    opt.initFrom(&field);
    opt.rect = field.contentsRect();
    opt.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &field) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (field.isReadOnly()) opt.state |= QStyle::State_ReadOnly;
    opt.features = QStyleOptionFrame::None;
    const QRect contents =
        field.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &field).marginsRemoved(field.textMargins());
    const int room = contents.width() - 2 * kTextInset;
    const int used = qRound(QFontMetricsF(field.font(), &field).horizontalAdvance(field.displayText())) + 1;
    return used <= room;
}

void tipWholeTextWhenCut(QLineEdit* field) { new TipKeeper(field); }

}  // namespace editor
