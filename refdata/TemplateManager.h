// The template manager without widgets: the tree of vessels and classifications, the
// templates of a node, the five fields, the six commands and what is enabled.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace refdata {

// A node of the tree: "ro" + partid for a vessel, "xu" + assortid for a classification.
struct TemplateNode {
    QString key;
    QString text;
    QVector<TemplateNode> children;
};

// An entry of a combo list and the key kept beside it.
struct KeyedEntry {
    QString text;
    qint64 id = 0;
};

// What a template fills into the report editor: vessel, treatment name, DSA signs, opinion.
struct TemplateTexts {
    QString vessel;
    QString name;
    QString signs;
    QString opinion;
};
// The editor's texts after a template is appended to them: a filled field keeps its text
// and takes the template's after "," (vessel), two blanks (name), an empty line (signs)
// or a line break (opinion).
TemplateTexts appendTemplate(const TemplateTexts& editor, const TemplateTexts& tmpl);

class TemplateManager {
public:
    // Reads the captions, the tree and the vessels; a failed read is shown and the rest goes on.
    void open();

    // A click on a tree node (empty key: none selected).
    void clickNode(const QString& key);
    // The grid's selection moved to row (1 is the first data row).
    void ShowSelectedTemplate(int row);
    // An entry of the vessel list or of the classification list chosen (-1: none).
    void chooseVessel(int index);
    void chooseClassification(int index);
    void New();
    void Modify();
    void Delete();
    void Save();
    // The caller's configuration: the edit state, and "load" or "".
    void setSavebj(const QString& state) { EditState = state; }
    QString OpenStatus;

    // Label1 (vessel), Label3 (name), Label4 (signs), Label5 (opinion); empty: the design captions.
    QStringList captions;
    QVector<TemplateNode> tree;
    QVector<KeyedEntry> vessels;
    QVector<KeyedEntry> classifications;

    // The template list as the grid shows it: an empty list holds one blank placeholder row.
    QVector<QStringList> rows{QStringList{QString(), QString()}};
    bool filled = false;
    int selectedRow = 1;

    QString EditState;
    qint64 currentId = 0;
    int vesselIndex = -1;
    int classificationIndex = -1;
    QString vesselText;
    QString classificationText;
    QString text1;  // checkname
    QString text2;  // checksymptom
    QString text3;  // checkconclusion

    bool fieldsEnabled = false;  // Text1, Text2, Text3
    bool listsEnabled = true;    // Combopart, Comboassort: usable from the opening on
    bool newEnabled = false;
    bool modifyEnabled = false;
    bool deleteEnabled = false;
    bool saveEnabled = false;
    bool loadEnabled = false;
    // The field the last command put the focus in: "Text2", "Text3", "Combopart", "Comboassort" or "".
    QString focus;

    // What 载入模板 copies into the editor.
    TemplateTexts shown() const { return {vesselText, text1, text2, text3}; }

private:
    // The names of report items 17, 21, 19 and 20; none when bgxm is empty, unreadable or not 25 rows.
    void LoadFieldCaptions();
    void clearList();
    void browsing();
    void showNothing();
    void emptyFields();
    void editing(const QString& state);
    void setTexts(const QString& name, const QString& signs, const QString& opinion);
};

}  // namespace refdata
