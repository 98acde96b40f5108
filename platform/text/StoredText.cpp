#include "StoredText.h"

namespace storedtext {

QStringList lines(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        out.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    out.append(text.mid(start));
    return out;
}

QString withLineFeeds(const QString& text) { return lines(text).join(QLatin1Char('\n')); }

}  // namespace storedtext
