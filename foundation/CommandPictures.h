// The pictures of the commands: one picture per command, the same in every toolbar and menu.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QObject;

namespace foundation {

// The picture of a command ("new", "modify", "save", "quit", "print", ...) drawn at size x
// size on a transparent ground; a null image for a command without a picture.
QImage commandPicture(const QString& command, int size);
// Every command that has a picture.
QStringList pictureCommands();
// Gives a push button (its "Image" and "ImageSize") the picture of a command at a size.
void setCommandPicture(QObject* button, const QString& command, int size);

}  // namespace foundation
