// A program folder with the shipped options.ini and a real data.mdb, reports
// added with bound values, the system's printer catalog (with "PDF") by default.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "Frmreport.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "ProgramFixture.h"
#include "ReportPrinting.h"
#include "printers/PrinterCatalog.h"

namespace printingtest {

// The defaults double as expected texts: tests look for the name and the DSA number in the printed
// PDF, so changing them here changes what those tests must search for.
struct ReportData {
    QString name = QStringLiteral("王建国");
    QVariant age = 58;
    QString ageUnit = QStringLiteral("岁");
    QVariant fee = 1280.5;
    QString findings = QStringLiteral("右冠状动脉中段狭窄约70%");
    QString advice = QStringLiteral("建议支架植入");
    QString dsa = QStringLiteral("D2024001");
    // Empty braces make all four false, so a report has no pictures unless a test asks for them.
    std::array<bool, 4> pictures{};
};

// A JPEG of a coloured square with its number, as the editor stores pictures.
inline QByteArray pictureBytes(int n) {
    QImage image(320, 320, QImage::Format_RGB32);
    // The hue steps by 80 degrees, so pictures 1 to 4 get 80, 160, 240 and 320 and can be told
    // apart by colour too.
    image.fill(QColor::fromHsv(n * 80 % 360, 160, 200));
    QPainter p(&image);
    p.setPen(Qt::black);
    p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 60));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("图%1").arg(n));
    // Painting has to end before the image is saved below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Owns the test's program folder and the printing hooks. The hooks live outside this object, so
// the constructor and the destructor both reset them, and no two instances should exist at once.
class PrintingEnv {
public:
    PrintingEnv() {
        printers::setCatalog(nullptr);
        printers::setPdfFileChooser(nullptr);
        // The callback keeps this pointer, so the object must not be copied or moved while it is
        // installed. The destructor body removes it before rows is destroyed.
        printing::setPrintedRowUpdater([this](const editor::WorklistRowUpdate& u) { rows.append(u); });
        printing::setPrintSettingsDialog(nullptr);
        foundation::HospitalName = QStringLiteral("人民医院");
        foundation::ListMode = 1;
    }
    ~PrintingEnv() {
        printers::setCatalog(nullptr);
        printers::setPdfFileChooser(nullptr);
        printing::setPrintedRowUpdater(nullptr);
        printing::setPrintSettingsDialog(nullptr);
    }

    // Inserts one report and returns its id as text, the form in which the preview takes it. The
    // 20 values here and the 4 pictures must keep the order of the column list, because they are
    // bound by position.
    QString addReport(const ReportData& d = {}) {
        QVariantList values{d.name, QStringLiteral("男"), d.age, d.ageUnit, QStringLiteral("心内科"),
                            QStringLiteral("李主任"), QStringLiteral("2024-03-15"), QStringLiteral("2024-03-15"),
                            QStringLiteral("赵医生"), QStringLiteral("钱医生"), QStringLiteral("DSA"), d.fee,
                            QStringLiteral("右冠状动脉"), QStringLiteral("药物洗脱支架"), QStringLiteral("冠脉造影"),
                            d.findings, d.advice, d.dsa, QStringLiteral("JL4"), QStringLiteral("碘海醇")};
        // Index 0 fills picture1 with the number 1, and so on. A picture that is not wanted is
        // bound as a null value.
        for (int n = 0; n < 4; ++n) values.append(d.pictures[n] ? QVariant(pictureBytes(n + 1)) : QVariant());
        fx.exec(QStringLiteral("INSERT INTO reports (brname, sex, age, ageunit, sectionoffice, utpatientid, pgdate, "
                               "rpdate, rpdr, pgdr, facility, times, part, checktechnique, checkname, checksymptom, "
                               "checkconclusion, obligate5, obligate7, obligate9, picture1, picture2, picture3, picture4) "
                               "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                values);
        // Must directly follow the insert, before another one changes the last id.
        return QString::number(foundation::LastInsertId());
    }

    QString printedFlag(const QString& id) {
        const auto r = foundation::QueryRecords(QStringLiteral("SELECT obligate8 FROM reports WHERE ctid=?"),
                                                {id.toLongLong()});
        return r.hasData() && r.data()->RecordCount() ? r.data()->text(0, 0) : QStringLiteral("<none>");
    }

    std::unique_ptr<printing::Frmreport> open(const QString& id, const QString& status = QStringLiteral("frmmain")) {
        auto form = std::make_unique<printing::Frmreport>();
        form->setOpenStatus(status);
        form->setReportId(id);
        // The status and the id are set first, so that loading can use them. The caller owns the
        // returned form.
        form->Form_Load();
        form->resize(1280, 900);
        form->show();
        return form;
    }

    testsupport::ProgramFixture fx;
    // Collects the row updates in the order they arrive; empty means the report list was left
    // alone.
    QList<editor::WorklistRowUpdate> rows;
};

// n finding lines "第n行：..." joined by CR LF.
inline QString findingLines(int n) {
    QStringList lines;
    // Numbering starts at 1, and the join adds no line break after the last line. With n at 0 the
    // result is empty.
    for (int k = 1; k <= n; ++k) lines << QStringLiteral("第%1行：造影见血管走行自然，管壁光滑").arg(k);
    return lines.join(QStringLiteral("\r\n"));
}

}  // namespace printingtest
