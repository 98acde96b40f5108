// A temporary program folder: a copy of the build's data.mdb and options.ini,
// the shared connection opened on it, message boxes answered by the test.
#pragma once

#include <functional>
#include <QList>
#include <QString>

#include "TestSupport.h"
#include "dialogs/MessageBox.h"

namespace testsupport {

class ProgramFixture {
public:
    // Copies the database and settings and opens the connection (unless openDb is false).
    explicit ProgramFixture(bool openDb = true);
    ~ProgramFixture();

    QString folder() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.file(name); }
    QString settings() const { return file("options.ini"); }

    // Answers every message box with answer (Ok by default) and records it.
    void answerWith(dialogs::Answer answer);
    // Answers every message box as Enter does: with its default button, or without one
    // with the first of its buttons.
    void answerAsEnter();
    QList<dialogs::MessageRecord> messages();

    // Runs a statement on the fixture's database directly (for arranging data).
    void exec(const QString& sql, const QVariantList& params = {});

private:
    TempDir dir_;
};

}  // namespace testsupport
