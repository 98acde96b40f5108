// Messages between the programs over the local socket, and the instance lock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include "winmsg/WindowMessages.h"

namespace {

QString uniqueTitle() { return "T" + QUuid::createUuid().toString(QUuid::Id128); }

// Sends from a second thread (as the receiver program would, from its own process)
// while this thread runs the receiving window's event loop.
bool sendFromThread(const QString& title, qint64 w, int timeoutMs = 2000) {
    bool ok = false;
    QThread* t = QThread::create([&] { ok = winmsg::sendMessage(title, winmsg::WM_NEW_STUDY, w, 0, timeoutMs); });
    t->start();
    while (!t->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    t->wait();
    delete t;
    return ok;
}

TEST(WindowMessages, NoWindowMeansNothingIsSent) {
    EXPECT_FALSE(winmsg::sendMessage(uniqueTitle(), winmsg::WM_NEW_STUDY, 1, 0));
}

TEST(WindowMessages, HandlerRunsBeforeTheSenderReturns) {
    const QString title = uniqueTitle();
    winmsg::MessageWindow window(title);
    ASSERT_TRUE(window.isListening());
    QList<qint64> got;
    QObject::connect(&window, &winmsg::MessageWindow::messageReceived, [&](unsigned msg, qint64 w, qint64 l) {
        EXPECT_EQ(winmsg::WM_NEW_STUDY, msg);
        EXPECT_EQ(0, l);
        got << w;
    });
    ASSERT_TRUE(sendFromThread(title, 4294967301LL));  // a 64-bit id survives
    ASSERT_TRUE(sendFromThread(title, 7));
    EXPECT_EQ((QList<qint64>{4294967301LL, 7}), got);
}

TEST(WindowMessages, AWindowThatNeverAnswersTimesOut) {
    const QString title = uniqueTitle();
    winmsg::MessageWindow window(title);
    // No event loop runs here, so the handler never runs: the send must give up.
    bool ok = true;
    QThread* t = QThread::create([&] { ok = winmsg::sendMessage(title, winmsg::WM_NEW_STUDY, 1, 0, 300); });
    t->start();
    t->wait();
    delete t;
    EXPECT_FALSE(ok);
}

TEST(WindowMessages, ClosedWindowIsGone) {
    const QString title = uniqueTitle();
    { winmsg::MessageWindow window(title); }
    EXPECT_FALSE(winmsg::sendMessage(title, winmsg::WM_NEW_STUDY, 1, 0, 300));
}

TEST(SingleInstance, SecondHolderSeesTheFirstAndLockIsFreedAfterwards) {
    const QString name = uniqueTitle();
    {
        winmsg::SingleInstance first(name);
        EXPECT_FALSE(first.anotherRuns());
        winmsg::SingleInstance second(name);
        EXPECT_TRUE(second.anotherRuns());
    }
    winmsg::SingleInstance third(name);
    EXPECT_FALSE(third.anotherRuns());
}

}  // namespace
