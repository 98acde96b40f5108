// The command pictures: each command its own picture, drawn at every size asked.
#include <gtest/gtest.h>

#include <QSet>

#include "CommandPictures.h"

namespace {

int drawnPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

TEST(CommandPictures, EveryCommandHasAPictureOfItsOwn) {
    QSet<QByteArray> seen;
    for (const QString& command : foundation::pictureCommands()) {
        for (int size : {16, 32}) {
            const QImage img = foundation::commandPicture(command, size);
            ASSERT_EQ(QSize(size, size), img.size()) << command.toStdString();
            EXPECT_GT(drawnPixels(img), size * size / 8) << command.toStdString() << " " << size;
        }
        const QImage img = foundation::commandPicture(command, 32).convertToFormat(QImage::Format_ARGB32);
        const QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
        EXPECT_FALSE(seen.contains(bytes)) << command.toStdString() << " looks like another command";
        seen.insert(bytes);
    }
    EXPECT_TRUE(foundation::commandPicture(QStringLiteral("no such command"), 32).isNull());
}

}  // namespace
