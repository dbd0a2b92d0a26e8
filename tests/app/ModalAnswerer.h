// Answering the window's modal boxes in its tests: a box is answered once it
// is up, by a function the test gives, while the test waits on an event.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

// Answers the next modal window once it is up: `answer` looks at it and ends
// it. Counts how many it answered.
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(std::function<void(QWidget&)> answer_) : answer(std::move(answer_))
    {
        startTimer(10);
    }
    int answered = 0;

protected:
    void timerEvent(QTimerEvent*) override
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last)
            return;
        // A box not yet on the screen may drop the press meant for it, and
        // is never pressed again: it is answered once the display shows it.
        if (!modal->windowHandle() || !modal->windowHandle()->isExposed())
            return;
        last = modal;
        ++answered;
        answer(*modal);
    }

private:
    std::function<void(QWidget&)> answer;
    QPointer<QWidget> last;
};

// Presses a message box's button, remembering its caption and text.
struct BoxSeen {
    QString caption;
    QString text;
};
inline std::function<void(QWidget&)> PressBox(BoxSeen& seen, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    return [&seen, button](QWidget& widget) {
        auto* box = qobject_cast<QMessageBox*>(&widget);
        ASSERT_NE(box, nullptr) << widget.metaObject()->className();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        box->button(button)->click();
    };
}
