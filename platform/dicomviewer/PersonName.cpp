#include "dicomviewer/PersonName.h"

#include <QStringList>

namespace dicomviewer {

QString personName(const QString& dicomName) {
    const QStringList groups = dicomName.split(QLatin1Char('='));
    auto components = [&groups](int g) {
        QStringList out;
        for (const QString& c : groups.value(g).split(QLatin1Char('^')))
            if (!c.trimmed().isEmpty()) out << c.trimmed();
        return out;
    };
    if (const QStringList ideographic = components(1); !ideographic.isEmpty()) return ideographic.join(QString());
    if (const QStringList alphabetic = components(0); !alphabetic.isEmpty()) return alphabetic.join(QLatin1Char(' '));
    return components(2).join(QLatin1Char(' '));
}

}  // namespace dicomviewer
