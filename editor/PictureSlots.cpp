#include "PictureSlots.h"

#include <QDir>
#include <QFile>

#include "ProgramFolder.h"

namespace editor {

std::array<bool, 4> PictureSlotFlags{};

void clearPictureSlotFlags() { PictureSlotFlags.fill(false); }

QString pictureFolder() { return foundation::programFile(QStringLiteral("img")); }

QString pictureFile(int slot) {
    return pictureFolder() + QStringLiteral("/image%1.jpg").arg(slot + 1);
}

void ResetImageFolder() {
    QDir().mkpath(pictureFolder());
    for (int i = 0; i < 4; ++i) {
        QFile f(pictureFile(i));
        if (f.exists() && f.remove()) PictureSlotFlags[i] = false;
    }
}

std::optional<QByteArray> readPictureFile(int slot) {
    QFile f(pictureFile(slot));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = f.readAll();
    if (bytes.isEmpty() || f.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

bool writePictureFile(int slot, const QByteArray& bytes) {
    QDir().mkpath(pictureFolder());
    QFile f(pictureFile(slot));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    if (!ok) f.remove();
    return ok;
}

}  // namespace editor
