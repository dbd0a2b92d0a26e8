// A text that opens a web page or a mail link when the control is clicked.
// Only web ("https:", "http:") and mail ("mailto:") targets are opened; any
// other target opens nothing. Owned by its parent window; UI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class HyperLink : public QWidget {
    Q_OBJECT
public:
    explicit HyperLink(QWidget* parent = nullptr);

    void SetLinkText(const QString& text);
    void SetTarget(const QString& target) { target_ = target; }
    QString LinkText() const { return linkText_; }
    QString Target() const { return target_; }

    // Whether the target is one the link may hand to the desktop.
    static bool IsOpenableTarget(const QString& target);

protected:
    void OnLButtonDown(const QPoint& point);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString linkText_;
    QString target_;
    QColor textColor_;
};
