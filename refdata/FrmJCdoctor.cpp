#include "FrmJCdoctor.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>

#include "Chrome.h"
#include "Mmain.h"
#include "UserAccounts.h"
#include "drawpanel/DrawPanel.h"

namespace refdata {

namespace {
// The rights panel from top to bottom: the general rights, a rule, the administrator's.
constexpr int kGeneral[] = {0, 1, 5, 3, 6};
constexpr int kAdministrator[] = {4, 2, 7};
constexpr int kRowTwips = 300;

// A one-pixel rule in FrameColor.
class Rule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), foundation::colorOf(foundation::SkinPalette[foundation::FrameColor]));
    }
};
}  // namespace

FrmJCdoctor::FrmJCdoctor(const FormContext& context, QWidget* parent)
    : DictionaryForm(userMember(), context, parent) {
    picqx_ = new QWidget(Picdata());
    picqx_->setObjectName(QStringLiteral("Picqx"));
    picqx_->setGeometry(tw(120), tw(1260), tw(3735), tw(2700));
    auto label = [this](const char* name, const char* text, int top) {
        auto* l = new QLabel(QString::fromUtf8(text), picqx_);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(field(0)->font());
        l->setGeometry(tw(120), tw(top), tw(1200), tw(kRowTwips));
    };
    auto box = [this](int index, int top) {
        const RightSpec& spec = userRightSpecs()[index];
        auto* c = new QCheckBox(QString::fromUtf8(spec.caption), picqx_);
        c->setObjectName(QStringLiteral("Checkqx%1").arg(index + 1));
        if (spec.tip) c->setToolTip(QString::fromUtf8(spec.tip));
        c->setGeometry(tw(1320), tw(top), tw(2340), tw(kRowTwips));
        checks_[index] = c;
    };
    int top = 60;
    label("Label4", "一般权限：", top);
    for (int index : kGeneral) {
        box(index, top);
        top += kRowTwips;
    }
    auto* line = new Rule(picqx_);
    line->setObjectName(QStringLiteral("Line1"));
    line->setGeometry(tw(120), tw(top + 75), tw(3495), 1);
    top += 180;
    label("Label3", "管理员权限：", top);
    for (int index : kAdministrator) {
        box(index, top);
        top += kRowTwips;
    }
    picqx_->setEnabled(false);
}

void FrmJCdoctor::showExtras() {
    for (int k = 0; k < 8; ++k) checks_[k]->setChecked(session().values.rights[k]);
    picqx_->setEnabled(session().fieldsEnabled);
}

void FrmJCdoctor::pullExtras() {
    for (int k = 0; k < 8; ++k) session().values.rights[k] = checks_[k]->isChecked();
}

}  // namespace refdata
