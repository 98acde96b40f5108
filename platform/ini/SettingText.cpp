#include "SettingText.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolTip>

#include "IniFile.h"

namespace ini {

namespace {
bool isLineBreak(char16_t u) { return u == u'\n' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029; }

// Line breaks of every kind and the other control characters split or cut a stored line.
bool isControl(char16_t u) { return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || isLineBreak(u); }

// The first character (a whole surrogate pair) that code page 936 lacks; empty when none.
QString firstUnstorable(const QString& text) {
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString c = text.mid(i, n);
        if (fromGbk(toGbk(c)) != c) return c;
        i += n;
    }
    return {};
}

// Where the other fields of field's form are, on the screen, and field itself: the widgets
// a refusal must not cover. Those are the widgets that take the focus or a click (buttons,
// lists, grids, controls that draw their own buttons: any widget without child widgets that
// is no label), not labels, panels or the containers of field.
QList<QRect> fieldsAround(const QLineEdit* field) {
    QList<QRect> fields{QRect(field->mapToGlobal(QPoint(0, 0)), field->size())};
    for (const QWidget* w : field->window()->findChildren<QWidget*>()) {
        if (w == field || w->window() != field->window() || !w->isVisible() || w->isAncestorOf(field) ||
            field->isAncestorOf(w))
            continue;
        const bool container = std::any_of(w->children().cbegin(), w->children().cend(), [](const QObject* c) {
            return c->isWidgetType() && !static_cast<const QWidget*>(c)->isWindow();
        });
        const bool input = w->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(w) ||
                           (!container && !qobject_cast<const QLabel*>(w));
        if (!input) continue;
        const QRect shown = w->visibleRegion().boundingRect();
        if (!shown.isEmpty()) fields.append(QRect(w->mapToGlobal(shown.topLeft()), shown.size()));
    }
    return fields;
}

// The place on the screen for the refusal tip next to field: the first of these that covers no
// field (fieldsAround), or when every one does, the one covering least: just below the field,
// just above it, to its right, to its left; wrapped to the room on the screen to its right or
// left; wrapped to the field's width below or above it; below or above the form. Sets the
// tip's wrapping for the place chosen.
QRect refusalPlace(const QLineEdit* field, QLabel* tip) {
    const QRect f(field->mapToGlobal(QPoint(0, 0)), field->size());
    const QScreen* screen = field->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect form = field->window()->frameGeometry();
    const QSize line = tip->size();
    const int narrowest = 3 * tip->fontMetrics().height();
    // The tip wrapped to at most width, or nothing when that would be narrower than narrowest.
    const auto wrappedTo = [&](int width) -> std::optional<QSize> {
        width = std::min(line.width(), width);
        if (width < narrowest) return std::nullopt;
        tip->setWordWrap(true);
        const QSize size(width, tip->heightForWidth(width));
        tip->setWordWrap(false);
        return size;
    };
    const auto beside = [&](QSize size) { return f.top() + (f.height() - size.height()) / 2; };

    std::vector<QRect> places{
        QRect(QPoint(f.left(), f.bottom() + 1), line),
        QRect(QPoint(f.left(), f.top() - line.height()), line),
        QRect(QPoint(f.right() + 1, beside(line)), line),
        QRect(QPoint(f.left() - line.width(), beside(line)), line),
    };
    if (area.isValid()) {
        if (const auto size = wrappedTo(area.right() - f.right()))
            places.emplace_back(QPoint(f.right() + 1, beside(*size)), *size);
        if (const auto size = wrappedTo(f.left() - area.left()))
            places.emplace_back(QPoint(f.left() - size->width(), beside(*size)), *size);
    }
    if (const auto size = wrappedTo(std::max(f.width(), narrowest))) {
        places.emplace_back(QPoint(f.left(), f.bottom() + 1), *size);
        places.emplace_back(QPoint(f.left(), f.top() - size->height()), *size);
    }
    places.emplace_back(QPoint(f.left(), form.bottom() + 1), line);
    places.emplace_back(QPoint(f.left(), form.top() - line.height()), line);

    const QList<QRect> fields = fieldsAround(field);
    QRect best;
    qint64 bestCovered = -1;
    for (QRect place : places) {
        if (area.isValid()) {
            place.moveLeft(std::clamp(place.left(), area.left(), std::max(area.left(), area.right() + 1 - place.width())));
            place.moveTop(std::clamp(place.top(), area.top(), std::max(area.top(), area.bottom() + 1 - place.height())));
        }
        qint64 covered = 0;
        for (const QRect& other : fields) {
            const QRect both = place.intersected(other);
            covered += qint64(both.width()) * both.height();
        }
        if (bestCovered < 0 || covered < bestCovered) {
            best = place;
            bestCovered = covered;
        }
        if (covered == 0) break;
    }
    tip->setWordWrap(best.size() != line);
    return best;
}

// A copied spreadsheet cell ends with a line break: drops the CR and LF just before pos, where
// the text put in ends.
void dropPastedLineBreaks(QString& input, int& pos) {
    pos = std::clamp(pos, 0, static_cast<int>(input.size()));
    int start = pos;
    while (start > 0 && (input[start - 1] == u'\n' || input[start - 1] == u'\r')) --start;
    input.remove(start, pos - start);
    pos = start;
}
}  // namespace

QString refusalReason(const QString& text, int maxBytes) {
    for (QChar c : text) {
        if (isLineBreak(c.unicode())) return QStringLiteral("文字中不能有换行。");
        if (isControl(c.unicode())) return QStringLiteral("文字中不能有制表符等控制字符。");
    }
    const QByteArray stored = toGbk(text);
    // A character the code page lacks is stored as '?' and does not read back as typed.
    if (fromGbk(stored) != text) {
        const QString c = firstUnstorable(text);
        return QStringLiteral("字符“%1”不能保存在设置文件中。").arg(c.isEmpty() ? text : c);
    }
    if (stored.size() > maxBytes)
        return QStringLiteral("文字过长：最多 %1 字节（一个汉字占 2 字节），现有 %2 字节。").arg(maxBytes).arg(stored.size());
    return {};
}

bool storableText(const QString& text, int maxBytes) { return refusalReason(text, maxBytes).isEmpty(); }

SettingTextValidator::SettingTextValidator(QObject* parent, int maxBytes) : QValidator(parent), maxBytes_(maxBytes) {
    auto* field = qobject_cast<QLineEdit*>(parent);
    if (!field) return;
    // The field emits inputRejected while it still holds the refused text, before taking it back.
    connect(field, &QLineEdit::inputRejected, this, [this, field] { showRefusal(field); });
    connect(field, &QLineEdit::textChanged, this, [this] { hideRefusal(); });
    field->installEventFilter(this);
}

QValidator::State SettingTextValidator::validate(QString& input, int& pos) const {
    dropPastedLineBreaks(input, pos);
    return storableText(input, maxBytes_) ? Acceptable : Invalid;
}

void SettingTextValidator::showRefusal(QLineEdit* field) {
    QString input = field->text();
    int pos = field->cursorPosition();
    dropPastedLineBreaks(input, pos);
    const QString reason = refusalReason(input, maxBytes_);
    if (reason.isEmpty()) return;  // the field cut the input to its maximum length
    if (!tip_) {
        tip_ = new QLabel(field, Qt::ToolTip);
        tip_->setObjectName(QStringLiteral("settingTextRefusal"));
        tip_->setAttribute(Qt::WA_ShowWithoutActivating);
        tip_->setPalette(QToolTip::palette());
        tip_->setFont(QToolTip::font());
        tip_->setFrameStyle(QFrame::Box | QFrame::Plain);
        tip_->setMargin(3);
    }
    tip_->setText(reason);
    tip_->setWordWrap(false);
    tip_->adjustSize();
    const QRect place = refusalPlace(field, tip_);
    tip_->setGeometry(place);
    field->window()->installEventFilter(this);
    tip_->show();
}

void SettingTextValidator::hideRefusal() {
    if (tip_) tip_->hide();
}

bool SettingTextValidator::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusOut:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowDeactivate: hideRefusal(); break;
    default: break;
    }
    return QValidator::eventFilter(watched, event);
}

}  // namespace ini
