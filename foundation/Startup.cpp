#include "Startup.h"

#include <csignal>
#include <memory>

#include "ModADOconnect.h"
#include "Mmain.h"
#include "ProgramFolder.h"
#include "dialogs/MessageBox.h"
#include "login.h"
#include "winmsg/WindowMessages.h"

namespace foundation {

bool Main(const QString& instanceName) {
    // A write past a file-size limit (the database, a backup, a printed file) fails with EFBIG and
    // is reported as any failed write; by default the signal would end the program in its middle.
    ::signal(SIGXFSZ, SIG_IGN);
    // The instance lock lives as long as the process.
    static std::unique_ptr<winmsg::SingleInstance> instance;
    instance = std::make_unique<winmsg::SingleInstance>(instanceName);
    if (instance->anotherRuns()) {
        dialogs::messageBox(QStringLiteral("此程式已经在执行中！"), dialogs::Icon::Critical, dialogs::Buttons::Ok,
                            QStringLiteral("对不起"));
        return false;
    }

    CreateDSN(QStringLiteral("Pellorin"), programFile(QStringLiteral("data.mdb")));
    if (const auto failure = OpenConnection()) {
        dialogs::messageBox(QString::number(failure->errorNumber()) + QStringLiteral(": ") + failure->errorText(),
                            dialogs::Icon::Critical, dialogs::Buttons::Ok);
        return false;
    }

    const StatusCollection probe = QueryRecords(QStringLiteral("select count(*) from reports"));
    if (probe.errorNumber() != 0 && probe.errorNumber() != StatusCollection::kNoRows) {
        dialogs::messageBox(probe.errorText(), dialogs::Icon::Critical, dialogs::Buttons::Ok, QStringLiteral("错误"));
        return false;
    }

    LoadSkinId();
    LoadHospitalName();
    LoadListIndex();

    auto* form = new login;
    form->show();
    return true;
}

}  // namespace foundation
