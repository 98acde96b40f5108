// The one dictionary form: toolbar of five commands, the list grid on the left, the
// fields on the data panel at the right. Its member says what differs; the session
// keeps the state and runs the commands.
#pragma once

#include <memory>
#include <QVector>
#include <QWidget>

#include "DictionarySession.h"
#include "FormBasics.h"

class QLabel;

namespace drawpanel {
class DrawPanel;
}
namespace grid {
class FlexGrid;
}

namespace refdata {

class DictionaryForm : public QWidget {
    Q_OBJECT
public:
    DictionaryForm(std::unique_ptr<DictionaryMember> member, const FormContext& context, QWidget* parent = nullptr);
    ~DictionaryForm() override;

    DictionarySession& session() { return session_; }
    grid::FlexGrid* MSHFlexGrid1() const { return grid_; }
    drawpanel::DrawPanel* Pictool() const { return pictool_; }
    drawpanel::DrawPanel* Picdata() const { return picdata_; }
    // A field by its index in the member, a button by name.
    QWidget* field(int index) const { return fields_.value(index); }
    QWidget* button(const QString& name) const;
    bool isButtonEnabled(const QString& name) const;

    // Handlers.
    void ButtnNew_Click();
    void ButtnUpdate_Click();
    void ButtnDel_Click();
    void ButtnSave_Click();
    void ButtnQuit_Click() { close(); }
    void MSHFlexGrid1_SelChange();
    void MSHFlexGrid1_MouseUp();

    // The skin, the list and the shared grid skin; runs once (the factory runs it).
    void Form_Load();

protected:
    // Forms with more on the data panel (the rights panel) show and read it here.
    virtual void showExtras() {}
    virtual void pullExtras() {}
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildUi();
    void ApplySkin();
    void Form_Unload();
    void pullFields();
    void refresh();
    void syncGrid();
    void showFields();
    void run(void (DictionarySession::*command)());

    DictionarySession session_;
    FormContext context_;
    drawpanel::DrawPanel* pictool_ = nullptr;
    drawpanel::DrawPanel* picdata_ = nullptr;
    grid::FlexGrid* grid_ = nullptr;
    QVector<QWidget*> fields_;
    QVector<QWidget*> buttons_;
    bool syncing_ = false;
    bool loaded_ = false;
    bool unloaded_ = false;
};

// The dictionary forms by name (FrmJCsection, FrmJCsmjs, FrmJCsmxl, FrmJCzyj, FrmJCbgdc,
// Frmck, FrmMBpart, FrmMBassort; FrmJCdoctor with its rights panel); nullptr for another name.
std::unique_ptr<DictionaryForm> makeDictionaryForm(const QString& name, const FormContext& context);

}  // namespace refdata
