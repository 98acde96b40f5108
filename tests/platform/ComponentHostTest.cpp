// The component runtime: registration through the library's own export, creation
// by ProgID, late binding of properties, methods and events.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QWidget>

#include "TestSupport.h"
#include "component/ComponentHost.h"
#include "component/ComponentRegistry.h"

namespace {

// Checks the component runtime against a fake control library. Each test copies the library into a
// temporary folder of its own, registers the copy by running the regsvr tool as a separate
// process, and points ComponentHost at the registry file that appears beside it. The tests then
// create objects by ProgID and reach them by name through the component functions. The registry
// path is static and outlives a test, so TearDown sets it back.
class ComponentHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        lib = dir.file("libFakeControl.so");
        ASSERT_TRUE(QFile::copy(FAKE_CONTROL_LIBRARY, lib));
        // The tool gets only the library's path and the registry is read from the library's
        // folder, so the tool has to write there. A nonzero exit code fails SetUp, and the test
        // body is then not run.
        ASSERT_EQ(0, QProcess::execute(QString(TOOLS_DIR) + "/regsvr", {lib}));
        component::ComponentHost::setRegistryFile(dir.file("components.reg"));
    }
    void TearDown() override { component::ComponentHost::setRegistryFile(QString()); }

    testsupport::TempDir dir;
    QString lib;
};

TEST_F(ComponentHostTest, RegistrationWritesProgIdClassIdAndPath) {
    // The ProgID is looked up in a different case from the one used for creation, so the lookup
    // must ignore case.
    const auto r = component::ComponentRegistry(dir.file("components.reg")).find("fake.CONTROL");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(QString("{3F1C2A55-0000-4000-8000-00000000FA4E}"), r->clsid);
    EXPECT_EQ(lib, r->libraryPath);
    ASSERT_EQ(0, QProcess::execute(QString(TOOLS_DIR) + "/regsvr", {"-u", lib}));
    EXPECT_FALSE(component::ComponentRegistry(dir.file("components.reg")).find("Fake.Control").has_value());
    EXPECT_EQ(nullptr, component::ComponentHost::create("Fake.Control"));
}

TEST_F(ComponentHostTest, UnknownProgIdGivesNothing) {
    EXPECT_EQ(nullptr, component::ComponentHost::create("No.Such"));
}

TEST_F(ComponentHostTest, PropertiesAndMethodsByNameWithoutRegardToCase) {
    QWidget parent;
    QWidget* c = component::ComponentHost::createControl("Fake.Control", &parent);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(&parent, c->parentWidget());
    EXPECT_TRUE(component::setProperty(c, "caption", "登 录"));
    EXPECT_EQ(QString("登 录"), component::property(c, "CAPTION").toString());
    EXPECT_TRUE(component::setProperty(c, "backcolor", 0xC08000));
    EXPECT_EQ(0xC08000, component::property(c, "BackColor").toInt());
    EXPECT_FALSE(component::setProperty(c, "NoSuchProperty", 1));
    QVariant sum;
    ASSERT_TRUE(component::invoke(c, "add", {2, 40}, &sum));
    EXPECT_EQ(42, sum.toInt());
    // The name matches but the argument count does not: one value for a method that takes two is
    // refused.
    EXPECT_FALSE(component::invoke(c, "Add", {1}));
    EXPECT_FALSE(component::invoke(c, "Missing"));
}

TEST_F(ComponentHostTest, EventsReachTheHostAndByReferenceArgumentsGoBack) {
    QWidget parent;
    QObject* c = component::ComponentHost::create("Fake.Control", &parent);
    ASSERT_NE(nullptr, c);
    QList<int> seen;
    int clicks = 0;
    ASSERT_TRUE(component::connectEvent(c, "keypress", &parent, [&](QVariantList& args) {
        // The key is recorded before the handler overwrites it, so seen holds 13 even though Press
        // hands back 0.
        seen << args.value(0).toInt();
        if (args.value(0).toInt() == 13) args[0] = 0;  // swallow Enter
    }));
    ASSERT_TRUE(component::connectEvent(c, "Click", &parent, [&](QVariantList&) { ++clicks; }));
    EXPECT_FALSE(component::connectEvent(c, "NoSuchEvent", &parent, [](QVariantList&) {}));
    QVariant left;
    ASSERT_TRUE(component::invoke(c, "Press", {65}, &left));
    EXPECT_EQ(65, left.toInt());
    ASSERT_TRUE(component::invoke(c, "Press", {13}, &left));
    EXPECT_EQ(0, left.toInt());
    component::invoke(c, "Fire");
    EXPECT_EQ((QList<int>{65, 13}), seen);
    EXPECT_EQ(1, clicks);
}

TEST_F(ComponentHostTest, PropertyBagRoundTrip) {
    QObject* c = component::ComponentHost::create("Fake.Control");
    ASSERT_NE(nullptr, c);
    component::setProperty(c, "Caption", "保存");
    // The bag is loaded into a second object, so the caption can only have come from the saved
    // values. Neither object has a parent, hence the deletes.
    const QVariantMap bag = component::saveProperties(c);
    QObject* d = component::ComponentHost::create("Fake.Control");
    component::loadProperties(d, bag);
    EXPECT_EQ(QString("保存"), component::property(d, "Caption").toString());
    delete c;
    delete d;
}

}  // namespace
