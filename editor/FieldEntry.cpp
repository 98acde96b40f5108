#include "FieldEntry.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "DataRecord.h"
#include "ListField.h"
#include "ModADOconnect.h"
#include "dialogs/MessageBox.h"

namespace editor {

namespace {
bool movesOnEnter(Field f) { return f != Field::Text14 && f != Field::Text15 && f != Field::Text16; }
}  // namespace

std::optional<qint64> countEarlierReports(const QString& column, const QString& value) {
    const auto q = foundation::QueryRecords(
        QStringLiteral("select count(*) from reports where %1=?").arg(column), {value});
    if (!q.ok()) return std::nullopt;
    return q.data()->value(0, 0).toLongLong();
}

QString appendVessel(const QString& base, const QString& vessel) {
    return base.isEmpty() ? vessel : base + QLatin1Char(',') + vessel;
}

FieldEntry::FieldEntry(DataRecord& form) : QObject(&form), form_(form) {
    for (const FieldInfo& info : fieldInfos()) {
        if (!movesOnEnter(info.field)) continue;
        QWidget* w = form_.fieldWidget(info.field);
        w->installEventFilter(this);
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) c->lineEdit()->installEventFilter(this);
    }
    ListField* department = combo(Field::Text6);
    connect(department, &QComboBox::editTextChanged, this, [this] { reloadDoctors(std::nullopt); });
    connect(department, &ListField::listChosen, this, [this, department](int index) {
        reloadDoctors(QString::number(department->itemData(index).toLongLong()));
    });
    ListField* part = combo(Field::Combopart);
    partTag_ = part->currentText();
    connect(part, &QComboBox::editTextChanged, this, [this](const QString& text) {
        partTagBefore_ = partTag_;
        partTag_ = text;
        partChangedSincePopup_ = true;
    });
    connect(part, &ListField::listChosen, this, &FieldEntry::chooseVessel);
    part->view()->window()->installEventFilter(this);
}

ListField* FieldEntry::combo(Field f) const { return static_cast<ListField*>(form_.fieldWidget(f)); }

std::optional<Field> FieldEntry::fieldOf(QObject* watched) const {
    for (const FieldInfo& info : fieldInfos()) {
        QWidget* w = form_.fieldWidget(info.field);
        if (watched == w) return info.field;
        if (auto* c = qobject_cast<QComboBox*>(w); c && watched == c->lineEdit()) return info.field;
    }
    return std::nullopt;
}

bool FieldEntry::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched == combo(Field::Combopart)->view()->window()) {
        partChangedSincePopup_ = false;
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    const auto f = fieldOf(watched);
    if (!f) return false;
    if (*f == Field::Text1 || *f == Field::Text2)
        lookUpEarlierReports(*f);
    else
        moveOn(*f);
    return true;
}

std::optional<Field> FieldEntry::nextField(Field f) const {
    const auto& infos = fieldInfos();
    for (int step = 1; step < kFieldCount; ++step) {
        const Field next = infos[(index(f) + step) % kFieldCount].field;
        QWidget* w = form_.fieldWidget(next);
        if (w->isEnabled() && w->isVisibleTo(&form_)) return next;
    }
    return std::nullopt;
}

void FieldEntry::moveOn(Field f) {
    if (const auto next = nextField(f)) form_.fieldWidget(*next)->setFocus(Qt::TabFocusReason);
}

void FieldEntry::lookUpEarlierReports(Field f) {
    const QString column = f == Field::Text1 ? QStringLiteral("obligate5") : QStringLiteral("brname");
    const QString value = form_.fieldText(f);
    const auto count = countEarlierReports(column, value);
    if (!count) return;
    if (*count == 0) {
        moveOn(f);
        return;
    }
    if (!DataRecord::hooks().showRelatedReports) return;
    form_.setRelatedLookupField(f);
    DataRecord::hooks().showRelatedReports(QStringLiteral("select * from reports where %1=?").arg(column), {value});
    form_.setRelatedLookupField(std::nullopt);
}

void FieldEntry::reloadDoctors(const std::optional<QString>& ksid) {
    const auto q = ksid ? foundation::QueryRecords(QStringLiteral("select * from doctor where ksid=?"), {*ksid})
                        : foundation::QueryRecords(QStringLiteral("select * from doctor"));
    if (!q.ok() && q.errorNumber() != foundation::StatusCollection::kNoRows) {
        dialogs::messageBox(q.errorText(), dialogs::Icon::Critical, dialogs::Buttons::Ok, QStringLiteral("错误"));
        return;
    }
    QComboBox* doctors = combo(Field::Text7);
    doctors->clear();
    doctors->setEditText(QString());
    if (!q.ok()) return;
    for (int i = 0; i < q.data()->RecordCount(); ++i) doctors->addItem(q.data()->text(i, 1));
    doctors->setCurrentIndex(-1);
    doctors->setEditText(QString());
}

void FieldEntry::chooseVessel(int index) {
    QComboBox* part = combo(Field::Combopart);
    // The list put the chosen name into the text just before; the base is the text before that.
    const QString base = partChangedSincePopup_ ? partTagBefore_ : partTag_;
    const QString text = appendVessel(base, part->itemText(index));
    part->setEditText(text);
    partTag_ = text;
    partChangedSincePopup_ = false;
}

}  // namespace editor
