// A control and its property page from their libraries, by ProgID, with the calls a
// property-page host makes and the user's view of the page's fields.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "TestSupport.h"
#include "component/ComponentHost.h"

namespace testsupport {

struct PropertyPageDriver {
    QWidget host;
    QWidget* control = nullptr;
    QWidget* page = nullptr;

    PropertyPageDriver(const char* controlProgId, const char* pageProgId) {
        component::ComponentHost::setRegistryFile(registryFile());
        control = component::ComponentHost::createControl(QString::fromLatin1(controlProgId), &host);
        page = component::ComponentHost::createControl(QString::fromLatin1(pageProgId), &host);
    }
    void select(const QList<QObject*>& objects) {
        QVariantList list;
        for (QObject* o : objects) list << QVariant::fromValue(o);
        ASSERT_TRUE(component::invoke(page, QStringLiteral("SelectionChanged"), {QVariant(list)}));
    }
    // Apply: the empty text, or why nothing was written.
    QString apply() {
        QVariant fault;
        EXPECT_TRUE(component::invoke(page, QStringLiteral("ApplyChanges"), {}, &fault));
        return fault.toString();
    }
    template <typename T>
    T* field(const char* name) const {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    // A text field's text, a list's text, or "checked" / "clear".
    QString shown(const char* name) const {
        if (auto* e = field<QLineEdit>(name)) return e->text();
        if (auto* c = field<QComboBox>(name)) return c->currentText();
        if (auto* b = field<QCheckBox>(name)) return b->isChecked() ? QStringLiteral("checked") : QStringLiteral("clear");
        return QStringLiteral("<no field>");
    }
    void enter(const char* name, const QString& value) const {
        if (auto* e = field<QLineEdit>(name)) e->setText(value);
        if (auto* c = field<QComboBox>(name)) c->setEditText(value);
        if (auto* b = field<QCheckBox>(name)) b->setChecked(value == QLatin1String("checked"));
    }
};

}  // namespace testsupport
