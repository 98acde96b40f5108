// The automation class "Grelmont.SkinForm": skins every grid of a form.
#pragma once

#include <QObject>

namespace grelmont {

class SkinForm : public QObject {
    Q_OBJECT
    // Colours 0x00BBGGRR and the border style, shared by every SkinForm of the thread.
    Q_PROPERTY(int ColF READ ColF WRITE setColF)
    Q_PROPERTY(int ColjbA READ ColjbA WRITE setColjbA)
    Q_PROPERTY(int ColjbB READ ColjbB WRITE setColjbB)
    Q_PROPERTY(bool Appearance READ Appearance WRITE setAppearance)

public:
    explicit SkinForm(QObject* parent = nullptr);
    ~SkinForm() override;

    // Hooks every grid of myform that is not hooked yet.
    Q_INVOKABLE void LoadGrelmont(QObject* myform);
    // Unhooks the grids hooked for myform; other forms keep theirs.
    Q_INVOKABLE void UnLoadGrelmont(QObject* myform);

    int ColF() const;
    void setColF(int colour);
    int ColjbA() const;
    void setColjbA(int colour);
    int ColjbB() const;
    void setColjbB(int colour);
    bool Appearance() const;
    void setAppearance(bool sunken);

    // Objects alive on any thread, and forms with hooked grids on this one.
    static int liveInstances();
    static int hookedForms();
};

}  // namespace grelmont
