/*
 * Builds a private program folder for a test and points the program's global state at it: the
 * folder, the component registry, the message box answerer and, if wanted, the database
 * connection. The destructor resets the folder and the answerer and closes the connection, but
 * leaves the registry file set. Because this state is shared by the process, two fixtures must not
 * be alive at once.
 */
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ModADOconnect.h"
#include "ProgramFolder.h"
#include "component/ComponentHost.h"

namespace testsupport {

ProgramFixture::ProgramFixture(bool openDb) {
    for (const char* name : {"data.mdb", "options.ini"}) {
        const QString src = programDir() + "/" + name;
        EXPECT_TRUE(QFile::copy(src, file(name))) << "missing " << src.toStdString();
        // QFile::copy carries over the source's permissions, so a read-only original would
        // otherwise give a copy that tests cannot write.
        QFile::setPermissions(file(name), QFile::ReadOwner | QFile::WriteOwner);
    }
    QDir(folder()).mkdir("img");
    foundation::setProgramFolder(folder());
    component::ComponentHost::setRegistryFile(registryFile());
    // Set before the connection is opened, so that a message box shown during opening is answered
    // too.
    answerWith(dialogs::Answer::Ok);
    if (openDb) {
        foundation::CreateDSN("Pellorin", file("data.mdb"));
        EXPECT_FALSE(foundation::OpenConnection().has_value());
    }
}

ProgramFixture::~ProgramFixture() {
    // Runs before the member dir_ is destroyed, so the database is closed when its folder is
    // removed.
    foundation::CloseConnection();
    foundation::setProgramFolder(QString());
    dialogs::setAnswerer(nullptr);
}

void ProgramFixture::answerWith(dialogs::Answer answer) {
    dialogs::setAnswerer([answer](const dialogs::MessageRecord&) { return answer; });
}

void ProgramFixture::answerAsEnter() {
    dialogs::setAnswerer([](const dialogs::MessageRecord& m) {
        if (m.defaultButton) return *m.defaultButton;
        switch (m.buttons) {
        case dialogs::Buttons::Ok:
        case dialogs::Buttons::OkCancel: return dialogs::Answer::Ok;
        case dialogs::Buttons::YesNo:
        case dialogs::Buttons::YesNoCancel: return dialogs::Answer::Yes;
        case dialogs::Buttons::RetryCancel: return dialogs::Answer::Retry;
        }
        return dialogs::Answer::Ok;
    });
}

QList<dialogs::MessageRecord> ProgramFixture::messages() { return dialogs::takeShownMessages(); }

void ProgramFixture::exec(const QString& sql, const QVariantList& params) {
    const auto s = foundation::ExecuteSQL(sql, params);
    // A failed ASSERT returns from exec alone; the calling test goes on with the failure recorded.
    ASSERT_EQ(0, s.errorNumber()) << s.errorText().toStdString() << " in " << sql.toStdString();
}

}  // namespace testsupport
