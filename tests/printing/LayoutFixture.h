// Report layouts on the recording surface with fixed text metrics: one device unit
// is one millimetre, a character is size/2 wide and a line size/2 high.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "RecordingSurface.h"
#include "ReportRenderer.h"
#include "dialogs/MessageBox.h"

namespace printingtest {

using namespace printing;

// Font n has face "fn"; sizes give line heights 6, 5, 4, 3, 4, 4, 3, 4, 2.
inline constexpr double kFontSizes[10] = {0, 12, 10, 8, 6, 8, 8, 6, 8, 4};

class LayoutEnv {
public:
    LayoutEnv() {
        for (int n = 1; n <= 9; ++n) {
            s.Fonts[n].face = QStringLiteral("f%1").arg(n);
            s.Fonts[n].size = kFontSizes[n];
        }
        s.PrintableWidth = 102;  // W = 82, body lines 80 wide: 20 characters of font 6
        s.PrintableHeight = 200;
        s.bLeft = 10;
        s.bRight = 10;
        s.bTop = 5;
        s.bBotton = 5;
        s.hjj = 4;
        s.hjj2 = 2;
        s.djj = {3, 3, 3, 3};
        s.PicWidth = 20;
        s.bpic = false;
        s.LineColor = 0x0000FF;
        c.hospitalName = QStringLiteral("人民医院");
        c.printTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7));
        dialogs::setAnswerer([](const dialogs::MessageRecord&) { return dialogs::Answer::Ok; });
    }
    ~LayoutEnv() { dialogs::setAnswerer(nullptr); }

    void slot(int i, const QString& label, int field) {
        s.SlotLabel[i] = label;
        s.SlotField[i] = QString::number(field);
    }
    // Slot 21 labelled "诊疗名称" with field 17 holding text.
    void body(const QString& text) {
        slot(21, QStringLiteral("诊疗名称"), 17);
        c.fieldTexts[17] = text;
    }

    RenderResult render(RenderMode mode = RenderMode::Print, int previewPage = 0) {
        ReportRenderer r(s, c, surface, mode);
        const RenderResult result = r.RenderReport(previewPage);
        geometry = r.geometry();
        return result;
    }

    // Text calls in font n, in order.
    QList<DrawCall> textsIn(int n) const {
        QList<DrawCall> out;
        for (const DrawCall& call : surface.ofKind(DrawCall::Text))
            if (call.font.face == QStringLiteral("f%1").arg(n)) out.append(call);
        return out;
    }
    QStringList textsOf(const QList<DrawCall>& calls) const {
        QStringList out;
        for (const DrawCall& call : calls) out.append(call.text);
        return out;
    }
    // Index of the first call matching, or -1.
    int indexOf(DrawCall::Kind kind, const QString& text = QString()) const {
        for (int i = 0; i < surface.calls.size(); ++i)
            if (surface.calls[i].kind == kind && (text.isEmpty() || surface.calls[i].text == text)) return i;
        return -1;
    }

    ReportPrintSettings s;
    ReportContent c;
    RecordingSurface surface{std::make_shared<FixedTextMetrics>()};
    PageGeometry geometry;
};

}  // namespace printingtest
