// The template manager: the tree of vessels and classifications, the templates of the
// chosen node, the selected template's fields and six commands. The editor opens it to
// take a template (OpenStatus "load") or to store its texts as one (Savebj "insert").
#pragma once

#include <functional>
#include <QWidget>

#include "FormBasics.h"
#include "TemplateManager.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

namespace drawpanel {
class DrawPanel;
}
namespace grid {
class FlexGrid;
}

namespace refdata {

class FrmMBmanager : public QWidget {
    Q_OBJECT
public:
    explicit FrmMBmanager(const FormContext& context, QWidget* parent = nullptr);
    ~FrmMBmanager() override;

    // Reads the captions, the tree and the vessels; what cannot be read is reported and left empty.
    void Form_Load();

    TemplateManager& manager() { return m_; }
    // The caller's configuration before the show.
    void setOpenStatus(const QString& status) { m_.OpenStatus = status; }
    void setSavebj(const QString& state);
    // 载入模板 hands the shown template to this receiver, then the form closes.
    void setLoadReceiver(std::function<void(const TemplateTexts&)> receiver) { receiver_ = std::move(receiver); }
    // Sets the texts of Text1, Text2 and Text3 (the editor's three narrative texts).
    void setTexts(const QString& name, const QString& signs, const QString& opinion);

    QTreeWidget* TreeView1() const { return tree_; }
    grid::FlexGrid* MSHFlexGrid1() const { return grid_; }
    QWidget* button(const QString& name) const;
    bool isButtonEnabled(const QString& name) const;
    QComboBox* Combopart() const { return combopart_; }
    QComboBox* Comboassort() const { return comboassort_; }
    QLineEdit* Text1() const { return text1_; }
    QPlainTextEdit* Text2() const { return text2_; }
    QPlainTextEdit* Text3() const { return text3_; }
    drawpanel::DrawPanel* PicTree() const { return pictree_; }

    // Commands and events.
    void ButtnNew_Click();
    void ButtnUpdate_Click();
    void ButtnDel_Click();
    void ButtnSave_Click();
    void ButtnLoad_Click();
    void ButtnQuit_Click();
    // Selects the tree node of key ("ro" + partid, "xu" + assortid) and runs the tree click.
    void clickNode(const QString& key);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildUi();
    void ApplySkin();
    void pullFields();
    void refresh();
    void run(const std::function<void()>& command);
    void Form_Unload();

    TemplateManager m_;
    FormContext context_;
    std::function<void(const TemplateTexts&)> receiver_;
    drawpanel::DrawPanel* pictool_ = nullptr;
    QWidget* linetool1_ = nullptr;
    drawpanel::DrawPanel* pictree_ = nullptr;
    drawpanel::DrawPanel* picdata_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    grid::FlexGrid* grid_ = nullptr;
    QComboBox* combopart_ = nullptr;
    QComboBox* comboassort_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QPlainTextEdit* text2_ = nullptr;
    QPlainTextEdit* text3_ = nullptr;
    QVector<QWidget*> buttons_;
    bool syncing_ = false;
    bool loaded_ = false;
    bool unloaded_ = false;
};

}  // namespace refdata
