/*
 * Turns a ProgID into a live object and then works on it by name alone. Creation looks the ProgID
 * up in the registry file, loads the library found there, asks its exported entry point for a
 * factory and has the factory build the instance. Everything after that goes through the object's
 * meta-object: properties and methods are matched without regard to case, and signals are caught
 * by a relay object that hands their arguments to a handler. The enabled-state and property-bag
 * helpers are thin callers of those same lookups. Loaded libraries and the registry override are
 * process-wide state.
 */
#include "ComponentHost.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibrary>
#include <QMetaMethod>
#include <QMetaProperty>

#include "ComponentAbi.h"
#include "ComponentRegistry.h"

namespace component {

namespace {
// Handed out by reference so that setRegistryFile can assign it. While it is empty, registryFile
// falls back to the program folder.
QString& registryOverride() {
    static QString file;
    return file;
}

// Libraries stay loaded for the life of the process, as the platform keeps
// in-process servers loaded while any instance may exist.
QLibrary* loadLibrary(const QString& path) {
    static QHash<QString, QLibrary*> loaded;
    // The key is the path exactly as given, so two spellings of one file make two entries.
    if (auto it = loaded.find(path); it != loaded.end()) return it.value();
    auto* lib = new QLibrary(path);
    if (!lib->load()) {
        // A failed load is not remembered, so a later call tries the file again.
        delete lib;
        return nullptr;
    }
    loaded.insert(path, lib);
    return lib;
}

// The most derived class's property wins over a base class's of the same name
// ("Enabled" of a control before QWidget's "enabled").
int findProperty(const QMetaObject* mo, const QString& name) {
    // Qt numbers inherited properties first, so counting down meets the derived class's own before
    // its bases'.
    for (int i = mo->propertyCount() - 1; i >= 0; --i)
        if (QString::fromLatin1(mo->property(i).name()).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A slot object that forwards any signal's arguments to a std::function.
class EventRelay : public QObject {
public:
    EventRelay(QObject* parent, QMetaMethod signal, std::function<void(QVariantList&)> fn)
        : QObject(parent), signal_(signal), fn_(std::move(fn)) {}

    // Stands in for the code moc would generate. The base call takes QObject's own methods off the
    // id, so the relay's single slot arrives as 0; a negative id means QObject has handled the
    // call.
    int qt_metacall(QMetaObject::Call call, int id, void** argv) override {
        id = QObject::qt_metacall(call, id, argv);
        if (id < 0) return id;
        if (call == QMetaObject::InvokeMetaMethod) {
            if (id == 0) {
                QVariantList args;
                // argv[0] is kept for a return value, so parameter i sits at argv[i + 1]: for a
                // signal (int, bool&) the flag is argv[2].
                for (int i = 0; i < signal_.parameterCount(); ++i)
                    args << QVariant(parameterType(i), argv[i + 1]);
                fn_(args);
                // Arguments passed by reference go back to the control, as
                // automation passes event arguments by reference.
                for (int i = 0; i < signal_.parameterCount(); ++i) {
                    if (!signal_.parameterTypes().at(i).endsWith('&')) continue;
                    // If the handler shortened the list, this is an invalid value, the conversion
                    // fails and the control's argument stays as it was.
                    QVariant v = args.value(i);
                    const QMetaType mt = parameterType(i);
                    if (!v.convert(mt)) continue;
                    // The storage belongs to the emitter and already holds a live value. That
                    // value must be destroyed before a new one is built in its place, or whatever
                    // it owns would leak.
                    mt.destruct(argv[i + 1]);
                    mt.construct(argv[i + 1], v.constData());
                }
            }
            // Takes this class's one method off the id, as a further derived class would expect.
            --id;
        }
        return id;
    }
    // The first id after QObject's own methods, which qt_metacall above turns into 0. The two must
    // stay in step.
    static int relaySlotIndex() { return QObject::staticMetaObject.methodCount(); }

private:
    // The value type of a parameter; "int&" is known by the name of its value type.
    QMetaType parameterType(int i) const {
        QMetaType mt = signal_.parameterMetaType(i);
        if (mt.isValid()) return mt;
        // A reference has no metatype of its own here, so "bool&" is looked up as "bool". The
        // lookup by name works only for types Qt knows.
        QByteArray name = signal_.parameterTypes().at(i);
        if (name.endsWith('&')) name.chop(1);
        return QMetaType::fromName(name);
    }

    QMetaMethod signal_;
    std::function<void(QVariantList&)> fn_;
};
}  // namespace

void ComponentHost::setRegistryFile(const QString& file) { registryOverride() = file; }

QString ComponentHost::registryFile() {
    if (!registryOverride().isEmpty()) return registryOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/components.reg");
}

QObject* ComponentHost::create(const QString& progId, QWidget* parent) {
    const auto reg = ComponentRegistry(registryFile()).find(progId);
    if (!reg) return nullptr;
    QLibrary* lib = loadLibrary(reg->libraryPath);
    if (!lib) return nullptr;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(lib->resolve("DllGetClassObject"));
    if (!getClassObject) return nullptr;
    void* factory = nullptr;
    const QByteArray clsid = reg->clsid.toUtf8();
    // Both the result code and the pointer are checked, since the factory is used straight away.
    if (getClassObject(clsid.constData(), &factory) != S_OK || !factory) return nullptr;
    return static_cast<ComponentFactory*>(factory)->createInstance(parent);
}

QWidget* ComponentHost::createControl(const QString& progId, QWidget* parent) {
    QObject* obj = create(progId, parent);
    auto* w = qobject_cast<QWidget*>(obj);
    // The class exists but is no widget; the instance is deleted here because the caller gets only
    // nullptr and could not free it.
    if (!w) delete obj;
    return w;
}

bool setProperty(QObject* obj, const QString& name, const QVariant& value) {
    if (!obj) return false;
    const QMetaObject* mo = obj->metaObject();
    const int i = findProperty(mo, name);
    if (i < 0) return false;
    return mo->property(i).write(obj, value);
}

QVariant property(const QObject* obj, const QString& name) {
    if (!obj) return {};
    const QMetaObject* mo = obj->metaObject();
    const int i = findProperty(mo, name);
    if (i < 0) return {};
    return mo->property(i).read(obj);
}

// Searches from the most derived class down and takes the first method whose name and argument
// count fit. An argument that does not convert to that method's type ends the call with false; no
// further overload is tried. The result is written only when the call succeeded.
bool invoke(QObject* obj, const QString& method, const QVariantList& args, QVariant* result) {
    if (!obj || args.size() > 6) return false;
    const QMetaObject* mo = obj->metaObject();
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Method && m.methodType() != QMetaMethod::Slot) continue;
        if (QString::fromLatin1(m.name()).compare(method, Qt::CaseInsensitive) != 0) continue;
        if (m.parameterCount() != args.size()) continue;
        QVariantList converted;
        for (int p = 0; p < args.size(); ++p) {
            QVariant v = args[p];
            if (!v.convert(m.parameterMetaType(p))) return false;
            converted << v;
        }
        // QGenericArgument keeps bare pointers into the converted values. The list is therefore
        // complete before any address is taken, as appending could move its elements, and it stays
        // alive until the call returns.
        QGenericArgument ga[6];
        for (int p = 0; p < converted.size(); ++p)
            ga[p] = QGenericArgument(converted[p].typeName(), converted[p].constData());
        // Holds a default value of the return type, whose storage the called method fills in.
        QVariant ret(m.returnMetaType(), nullptr);
        QGenericReturnArgument gr;
        if (m.returnMetaType().id() != QMetaType::Void) gr = QGenericReturnArgument(m.returnMetaType().name(), ret.data());
        const bool ok = m.invoke(obj, Qt::DirectConnection, gr, ga[0], ga[1], ga[2], ga[3], ga[4], ga[5]);
        if (ok && result) *result = ret;
        return ok;
    }
    return false;
}

bool connectEvent(QObject* obj, const QString& event, QObject* context,
                  std::function<void(QVariantList&)> handler) {
    if (!obj) return false;
    const QMetaObject* mo = obj->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Signal) continue;
        if (QString::fromLatin1(m.name()).compare(event, Qt::CaseInsensitive) != 0) continue;
        // The relay is owned by the context, so the handler stops being called once the context is
        // gone. Without a context it lives as long as the control. Moving the handler inside the
        // loop is fine because the function returns in this same pass.
        auto* relay = new EventRelay(context ? context : obj, m, std::move(handler));
        // A context can outlive the control; this keeps spent relays from piling up under it.
        QObject::connect(obj, &QObject::destroyed, relay, [relay] { relay->deleteLater(); });
        // Connected by index, since the relay's slot is in no meta-object. The direct connection
        // runs the handler during the emit, which by-reference arguments need: the emitter reads
        // them back right after.
        return QMetaObject::connect(obj, i, relay, EventRelay::relaySlotIndex(), Qt::DirectConnection) != nullptr;
    }
    return false;
}

bool isControlEnabled(const QWidget* w) {
    const QVariant v = property(w, QStringLiteral("Enabled"));
    // A null widget yields an invalid value and so counts as disabled.
    return v.isValid() ? v.toBool() : w && w->isEnabled();
}

void setControlEnabled(QWidget* w, bool enabled) {
    if (!setProperty(w, QStringLiteral("Enabled"), enabled) && w) w->setEnabled(enabled);
}

QVariantMap saveProperties(QObject* obj) {
    QVariant bag;
    // A control without the method, or a null one, gives an empty map.
    if (invoke(obj, QStringLiteral("WriteProperties"), {}, &bag)) return bag.toMap();
    return {};
}

void loadProperties(QObject* obj, const QVariantMap& bag) {
    invoke(obj, QStringLiteral("ReadProperties"), {bag});
}

}  // namespace component
