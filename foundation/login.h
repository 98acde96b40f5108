// The login form: user id and password, then the main window.
#pragma once

#include <functional>
#include <QWidget>

class QLabel;

namespace foundation {

class login : public QWidget {
    Q_OBJECT
public:
    explicit login(QWidget* parent = nullptr);

    // What a successful login opens (the main window); set once by the program.
    static void setMainWindowOpener(std::function<void()> opener);

    QWidget* Text1() const { return text1_; }
    QWidget* Text2() const { return text2_; }
    QWidget* buttonlogin() const { return buttonLogin_; }
    QWidget* buttonquit() const { return buttonQuit_; }
    QWidget* Pictitle() const { return pictitle_; }

public slots:
    void buttonlogin_Click();
    void buttonquit_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ApplySkin();
    void focusInto(QWidget* box);
    QString textOf(QWidget* box) const;
    void clearText(QWidget* box);

    QWidget* pictitle_;
    QLabel* label1_;
    QLabel* label2_;
    QLabel* label3_;
    QLabel* label4_;
    QWidget* text1_;
    QWidget* text2_;
    QWidget* buttonLogin_;
    QWidget* buttonQuit_;
};

}  // namespace foundation
