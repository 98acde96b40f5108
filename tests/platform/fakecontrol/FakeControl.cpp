// A minimal control library for testing the component runtime.
#include <QWidget>

#include "component/ComponentAbi.h"
#include "component/ComponentRegistry.h"

namespace {

class FakeControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)

public:
    using QWidget::QWidget;
    ~FakeControl() override { --instances; }
    static inline int instances = 0;

    QString caption() const { return caption_; }
    void setCaption(const QString& c) { caption_ = c; }
    int backColor() const { return back_; }
    void setBackColor(int c) { back_ = c; }

    Q_INVOKABLE int Add(int a, int b) { return a + b; }
    // Raises KeyPress and returns the code the host left in the argument.
    Q_INVOKABLE int Press(int code) {
        emit KeyPress(code);
        return code;
    }
    Q_INVOKABLE void Fire() { emit Click(); }
    Q_INVOKABLE QVariantMap WriteProperties() const { return {{"Caption", caption_}}; }
    Q_INVOKABLE void ReadProperties(const QVariantMap& bag) { caption_ = bag.value("Caption").toString(); }

signals:
    void KeyPress(int& KeyAscii);
    void Click();

private:
    QString caption_;
    int back_ = 0;
};

constexpr char kClsid[] = "{3F1C2A55-0000-4000-8000-00000000FA4E}";
const component::ClassEntry kClasses[] = {{"Fake.Control", kClsid}};

class Factory : public component::ComponentFactory {
public:
    QObject* createInstance(QWidget* parent) override {
        ++FakeControl::instances;
        return new FakeControl(parent);
    }
};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) long DllRegisterServer() {
    return component::registerClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses, 1);
}
__attribute__((visibility("default"))) long DllUnregisterServer() {
    return component::unregisterClasses(reinterpret_cast<const void*>(&DllUnregisterServer), kClasses, 1);
}
__attribute__((visibility("default"))) long DllGetClassObject(const char* clsid, void** factory) {
    static Factory f;
    if (!clsid || !factory || qstrcmp(clsid, kClsid) != 0) return component::CLASS_E_CLASSNOTAVAILABLE;
    *factory = static_cast<component::ComponentFactory*>(&f);
    return component::S_OK;
}
__attribute__((visibility("default"))) long DllCanUnloadNow() {
    return FakeControl::instances == 0 ? component::S_OK : component::S_FALSE;
}
}

#include "FakeControl.moc"
