// The ground of every small dialog: a fixed-size window whose controls come
// from one table in dialog units, placed at absolute positions, each named by
// its control id (objectName "1149"). The caller builds the dialog, fills its
// public members, runs it (exec() or open()) and reads the members only after
// QDialog::Accepted. UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <span>

class QButtonGroup;

enum class ControlKind {
    PushButton,
    DefaultButton,  // Enter presses it
    CheckBox,
    RadioButton,
    RadioGroupStart,  // the first radio button of a new exclusive group
    Text,             // word-wrapped when its box holds two lines or more
    DropDownList,     // the height is that of the dropped list
    PasswordEdit,
    Slider,           // horizontal, no tick marks
    Link,
    Picture,
};

struct ControlSpec {
    int id;  // -1: a control without id (no objectName)
    ControlKind kind;
    const char16_t* caption;  // CR LF is a line break
    int x, y, width, height;  // dialog units
};

// The text a control shows: a label's, a button's or a link's; empty for
// any other control.
QString FixedText(const QWidget* control);

// "\r\n" in a fixed text of the templates becomes a line break.
QString TemplateText(const QString& text);

class CTemplateDialog : public QDialog {
    Q_OBJECT

public:
    CTemplateDialog(const CTemplateDialog&) = delete;
    CTemplateDialog& operator=(const CTemplateDialog&) = delete;

    // The control with that id, or null.
    QWidget* Control(int id) const;
    template <class T>
    T* Control(int id) const
    {
        return qobject_cast<T*>(Control(id));
    }

    void setVisible(bool visible) override;

protected:
    // clientDlu: the template's size in dialog units, which is the client size.
    CTemplateDialog(QWidget* parent, QSize clientDlu, const QString& caption, std::span<const ControlSpec> controls);

    // Runs each time the hidden dialog is about to be shown, after the caller
    // filled the members: the template's initialisation.
    virtual void OnInitDialog() {}

    // Widens a text whose box is too narrow for it in the control's font, to
    // the right and never past the client area; texts are never cut. Run it
    // again after a control's font or text changed.
    void FitFixedTexts();

    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControl(const ControlSpec& spec);
    // Tab visits the controls that take focus row by row, each row left to
    // right, whatever order the template lists them in.
    void SetReadingTabOrder();

    QButtonGroup* m_radioGroup = nullptr;
};
