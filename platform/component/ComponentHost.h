// Creates controls by ProgID and talks to them only through Qt's meta-object
// system, as an automation host does: properties by name (case-insensitive),
// invokable methods, signals as events. No host includes a control's header.
#pragma once

#include <functional>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

namespace component {

class ComponentHost {
public:
    // The registry file the host reads (by default components.reg beside the program).
    static void setRegistryFile(const QString& file);
    static QString registryFile();

    // A new instance of the class registered under progId, or nullptr when the
    // ProgID is unknown or the library cannot be loaded. Controls come back as
    // children of parent.
    static QObject* create(const QString& progId, QWidget* parent = nullptr);
    static QWidget* createControl(const QString& progId, QWidget* parent);
};

// Late binding on any QObject.
bool setProperty(QObject* obj, const QString& name, const QVariant& value);
QVariant property(const QObject* obj, const QString& name);
// Calls an invokable method by name (case-insensitive) with up to six arguments.
// Returns false when no method of that name and argument count exists.
bool invoke(QObject* obj, const QString& method, const QVariantList& args = {}, QVariant* result = nullptr);
// Connects the signal (event) of that name, case-insensitive, to a handler that
// receives the signal's arguments; changes it makes to arguments the signal
// declares by reference go back to the control. Returns false when no such
// signal exists.
bool connectEvent(QObject* obj, const QString& event, QObject* context,
                  std::function<void(QVariantList&)> handler);

// A control's Enabled property; a plain widget (a place holder) answers with its own state.
bool isControlEnabled(const QWidget* w);
void setControlEnabled(QWidget* w, bool enabled);

// Property bags: the values a host keeps for a control between sessions.
QVariantMap saveProperties(QObject* obj);
void loadProperties(QObject* obj, const QVariantMap& bag);

}  // namespace component
