// A link text drawn in the window's font and link blue at the top left of the
// control. A left press anywhere in the control opens its target in the
// user's browser or mail program; only https:, http: and mailto: targets are
// opened, anything else is ignored. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

class HyperLink : public QWidget {
    Q_OBJECT

public:
    explicit HyperLink(QWidget* parent = nullptr);

    void SetLinkText(const QString& text);
    QString LinkText() const;
    void SetTarget(const QString& target);
    QString Target() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_text;
    QString m_target;
};
