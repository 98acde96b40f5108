// Runs the storage service with the receiver's recorder, without the dialog, for the throughput
// benchmark: every object is recorded in data.mdb before its C-STORE is answered.
// Usage: quenvar_bench_server <port> <aetitle> <folder> <data.mdb>
// Prints "listening" once started; on SIGINT or SIGTERM it stops and prints "objects <n>" (the
// objects recorded) and "failed <n>".
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include <QCoreApplication>
#include <QTimer>

#include "FolderMark.h"
#include "ImageRecorder.h"
#include "ReceiveService.h"
#include "ReceiverDatabase.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <port> <aetitle> <folder> <data.mdb>\n", argv[0]);
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    ReceiverDatabase database;
    if (auto e = database.open(QString::fromLocal8Bit(argv[4]))) {
        std::fprintf(stderr, "%s\n", e->message.toLocal8Bit().constData());
        return 1;
    }
    ImageRecorder recorder(database.connection(), QStringLiteral("QuenvarBenchNobody"));
    std::atomic<long> recorded{0}, failed{0};
    ReceiveService service([&](const int32_t* status, const ReceivedFileNotice* notice) -> int32_t {
        if (*status == FERROLINK_STATUS_PLACING)
            return recorder.placingAnswer(notice->attributes->entry[FERROLINK_SOP_INSTANCE_UID]);
        if (*status != FERROLINK_STATUS_STORED) return 0;
        const RecordResult r = recorder.RecordReceivedImage(notice->attributes);
        ++(r.recorded ? recorded : failed);
        if (!r.recorded && !r.error.isEmpty()) std::fprintf(stderr, "%s\n", r.error.toLocal8Bit().constData());
        return r.recorded ? 0 : 1;
    });
    // The folder is taken into use as 参数设置 takes it.
    const std::filesystem::path folder(argv[3]);
    std::filesystem::create_directories(folder);
    ferrolink::FolderInUse inUse;
    if (ferrolink::takeIntoUse(folder, &inUse.mark) != 0) {
        std::fprintf(stderr, "the folder cannot be taken into use\n");
        return 1;
    }
    if (!service.start(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]),
                       QString::fromLocal8Bit(argv[3]), inUse)) {
        std::fprintf(stderr, "service did not start\n");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (stopRequested) app.quit();
    });
    poll.start(50);
    app.exec();
    // Waits for the objects being recorded.
    service.shutDown();
    std::printf("objects %ld\nfailed %ld\n", recorded.load(), failed.load());
    return 0;
}
